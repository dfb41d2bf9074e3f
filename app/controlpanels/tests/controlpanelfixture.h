// A control-panel manager on a stand-in network library, with device
// classes whose editors the test drives and editor windows it can watch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "app/components/componentinterfaces.h"
#include "app/parameters/parameterinterface.h"
#include "controlpanels/cascadinghandler.h"
#include "controlpanels/controlpanelitem.h"
#include "controlpanels/controlpanelmanager.h"
#include "controlpanels/editorwindows.h"
#include "controlpanels/tests/controlpaneltesting.h"
#include "deziv/testing/nullnetworkmanager.h"
#include "foundation/messaging/message.h"
#include "network/networkitemcollection.h"
#include "qel/system.h"

namespace Gearbay::ControlPanelTesting {

// The network library as the control panels call it: sends and receivers
// are recorded, nothing is delivered by itself.
class RecordingNetwork final : public Deziv::Testing::NullNetworkManager {
 public:
  // One record passed to send. The payload is a copy, because the sender's buffer need not last
  // beyond the call.
  struct Sent {
    uint32_t code;
    int32_t sender;
    int32_t receiver;
    std::string data;
  };

  int32_t handleRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader*) override { return 0; }
  int pendingDescriptor() override { return descriptor; }
  void idle() override { ++idles; }
  // Identifiers count up from 7, so a test can foretell the first. Only the receiver added last is
  // remembered, and that is the one answer() talks to.
  int32_t addReceiver(int32_t* receiverId, Deziv::NetworkMessageReceiverInterface* added) override {
    *receiverId = nextReceiverId++;
    receiver = added;
    ++receiversAdded;
    return 0;
  }
  // Notes the identifier and drops the current receiver whichever identifier is given; the fake is
  // meant for one receiver at a time.
  int32_t removeReceiver(int32_t receiverId) override {
    removedReceivers.push_back(receiverId);
    receiver = nullptr;
    return 0;
  }
  int32_t send(const Deziv::NetworkRecordHeader* record, int32_t) override {
    // Treats each record as a message body without looking at its code, so only message bodies may
    // be sent through this fake.
    const auto* body = reinterpret_cast<const Deziv::MessageBody*>(record);
    sent.push_back({record->code, record->sender, record->receiver,
                    std::string(static_cast<const char*>(body->data), static_cast<size_t>(body->dataSize))});
    return 0;
  }

  int descriptor = -1;
  int idles = 0;

  // The servers that were sent "QuerySlave", in order.
  std::vector<int32_t> queriedServers() const {
    // Searches the payload as text instead of parsing it. A server asked twice is listed twice,
    // and clearing sent starts the list anew.
    std::vector<int32_t> servers;
    for (const Sent& s : sent) {
      if (s.data.find("QuerySlave") != std::string::npos) {
        servers.push_back(s.receiver);
      }
    }
    return servers;
  }

  // Hands an "UpdateSlave" of the server to the registered receiver.
  void answer(int32_t serverId, const std::string& classId, const std::string& persistentId) {
    // Without a receiver the test fails here and nothing is delivered; the failure ends this
    // helper but not the test that called it.
    ASSERT_NE(receiver, nullptr);
    // The values are pasted in without escaping, so they must not contain quotes or backslashes.
    const std::string json =
        R"({"id":"UpdateSlave","classId":")" + classId + R"(","persistentId":")" + persistentId + "\"}";
    Deziv::MessageBody body;
    body.header.sender = serverId;
    body.header.receiver = 1;
    // Points into the local string, which is enough because receive is called directly, before the
    // string goes.
    body.data = json.data();
    body.dataSize = static_cast<int32_t>(json.size());
    receiver->receive(&body.header);
  }

  std::vector<Sent> sent;
  Deziv::NetworkMessageReceiverInterface* receiver = nullptr;
  int receiversAdded = 0;
  std::vector<int32_t> removedReceivers;
  int32_t nextReceiverId = 7;
};

// An editor window is a plain object; shown ones are listed in order.
class RecordingWindows final : public IEditorWindows {
 public:
  struct Window final : QEL::Object {
    std::string title;
    std::string url;
    std::string familyTabId;
  };

  // The windows made here are handed out as their ISubject.
  static Window* windowOf(QEL::IUnknown* window) {
    // Goes back by the same base that the pointer was handed out as. It holds only for windows
    // that createWindow of this class made.
    return static_cast<Window*>(static_cast<QEL::ISubject*>(window));
  }

  QEL::IUnknown* createWindow(const WindowRequest& request) override {
    auto* window = new Window;
    window->title = request.title;
    window->url = request.url;
    window->familyTabId = request.familyTabId;
    ++created;
    // The reference from new passes to the caller, and destroyWindow gives it back.
    return window->asUnknown();
  }
  void destroyWindow(QEL::IUnknown* window) override {
    // Taken off the shown list first, so that the list keeps no pointer to a released window.
    hide(window);
    ++destroyed;
    window->release();
  }
  bool isShown(QEL::IUnknown* window) override { return std::find(shown.begin(), shown.end(), window) != shown.end(); }
  void show(QEL::IUnknown* window, bool) override {
    // Keeps each window in the list at most once, in the order in which they were shown.
    if (!isShown(window)) {
      shown.push_back(window);
    }
  }
  void hide(QEL::IUnknown* window) override { shown.erase(std::remove(shown.begin(), shown.end(), window), shown.end()); }
  void replace(QEL::IUnknown* current, QEL::IUnknown* next) override {
    // Records the pair and then does the same hide and show as the GUI's windows, so a test can
    // tell a replacement from a separate hide and show.
    replaced.emplace_back(current, next);
    hide(current);
    show(next, true);
  }

  std::vector<QEL::IUnknown*> shown;
  std::vector<std::pair<QEL::IUnknown*, QEL::IUnknown*>> replaced;
  int created = 0;
  int destroyed = 0;
};

// An editor that reports the state the test gives it.
class TestEditor final : public QEL::Object, public IControlPanelEditor, public QEL::IComponentLifecycle {
 public:
  // Every editor made and not yet gone, in order of making.
  static std::vector<TestEditor*>& living() {
    static std::vector<TestEditor*> editors;
    return editors;
  }
  // What the next editors start with.
  static int32_t& initialState() {
    // Shared by all tests in the program, which is why the fixture's constructor sets it back to
    // ready.
    static int32_t state = kReady;
    return state;
  }

  // Reads the initial state once; a later change of it affects only editors made afterwards, and
  // report changes this one.
  TestEditor() : state(initialState()) { living().push_back(this); }

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    // The two extra interfaces are answered here, each with a reference that the caller must
    // release; other requests go to Object.
    if (obj != nullptr && interfaceId == IControlPanelEditor::iid) {
      retain();
      *obj = static_cast<IControlPanelEditor*>(this);
      return QEL::kResultOk;
    }
    if (obj != nullptr && interfaceId == QEL::IComponentLifecycle::iid) {
      retain();
      *obj = static_cast<QEL::IComponentLifecycle*>(this);
      return QEL::kResultOk;
    }
    return Object::queryInterface(interfaceId, obj);
  }
  // The interfaces and Object each bring a retain and release; both are sent to Object's count, so
  // a reference taken through one interface can be given back through another.
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  void setDescription(IServerDescription* server) override { description = server; }
  void closeEditor(bool) override { ++closed; }
  int32_t getSyncState() override { return state; }
  // Runs `whileIdle` first (once), as an editor whose idle work ends it.
  void onIdle() override {
    if (whileIdle) {
      // Moved to a local and cleared before the call, so that the action runs once even if it
      // leads back into onIdle, and may set a new whileIdle without destroying the function that
      // is running.
      const std::function<void()> action = std::move(whileIdle);
      whileIdle = nullptr;
      action();
    }
    ++idles;
  }
  void onError(int32_t) override {}
  void setMaster(IControlPanelEditor* editor) override {
    master = editor;
    ++masterCalls;
  }
  bool canEditTitle() override { return true; }
  void setTitle(const QEL::String& text) override { title = textOf(text); }

  QEL::tresult initialize(QEL::IUnknown*) override {
    initialized = true;
    return QEL::kResultOk;
  }
  QEL::tresult terminate() override {
    terminated = true;
    return QEL::kResultOk;
  }
  bool canTerminate() override { return terminable; }

  // The state changes and the item hears of it.
  void report(int32_t newState) {
    // Set before the signal, because a listener that reacts by asking getSyncState must get the
    // new state.
    state = newState;
    auto* changed = new QEL::Message(QEL::MutableCString("propertyChanged"));
    signal(changed->asMessage());
    changed->release();
  }

  // The factory registered for the fixture's classes. The new object's first reference goes to the
  // caller.
  static QEL::IUnknown* make(const QEL::UID&, void*) { return static_cast<IControlPanelEditor*>(new TestEditor); }

  int32_t state;
  std::function<void()> whileIdle;
  IServerDescription* description = nullptr;
  IControlPanelEditor* master = nullptr;
  int masterCalls = 0;
  int closed = 0;
  int idles = 0;
  bool initialized = false;
  bool terminated = false;
  bool terminable = true;
  std::string title;

 protected:
  // Protected, so an editor ends by its last release and not by a plain delete from a test. It
  // leaves living() as it goes, so that list holds no dead pointers.
  ~TestEditor() override {
    forgetSignals();
    auto& editors = living();
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
  }
};

// What a test says of a server it adds. The first three fields are needed and the rest have
// defaults, so {1, kAmp, "Amp"} describes an audio server of this process without a persistent
// identifier.
struct Server {
  int32_t serverId;
  QEL::UID classId;
  const char* name;
  int32_t context = Deziv::ServerInfoRecord::kThisProcess;
  const char* persistentId = "";
  const char* hostName = "";
  const char* version = "";
  const char* category = "AUD";
};

class ControlPanelFixture : public ::testing::Test {
 protected:
  static constexpr QEL::UID kAmp = deviceClass(1);
  static constexpr QEL::UID kCascadable = deviceClass(2);
  static constexpr QEL::UID kPanel = deviceClass(3);
  static constexpr QEL::UID kTabbed = deviceClass(4);
  static constexpr QEL::UID kRevised = deviceClass(5);
  // Not among the classes the constructor registers, for servers whose class nobody describes.
  static constexpr QEL::UID kUnknown = deviceClass(99);

  ControlPanelFixture()
      : classes(
            {
                {kAmp, "MetaClass", "Amp"},
                {kCascadable, "MetaClass", "Stack", {{"Device:Cascadable", int64_t{1}}}},
                {kPanel, "ControlPanel", "Panel"},
                {kTabbed, "MetaClass", "Tabbed", {{"Device:FamilyTabID", "amps"}}},
                {kRevised, "MetaClass", "Revised", {{"Class:Revision", int64_t{3}}}},
            },
            &TestEditor::make) {
    TestEditor::initialState() = IControlPanelEditor::kReady;
    // Made in the constructor's body, when the classes, network and windows it works with already
    // exist.
    manager = new ControlPanelManager(text("Panels"), &network, &windows);
  }

  // Taken down in order: the handler stops observing, the items go, then the manager, and last the
  // posts still waiting are delivered, all while the network and windows members are alive.
  // Removing from the end keeps the remaining indices valid: three items go as 2, 1, 0.
  ~ControlPanelFixture() override {
    manager->getCascadingHandler().stopObserving();
    for (int i = manager->getItems().countItems() - 1; i >= 0; --i) {
      manager->removeItem(manager->getItems().getItem(i));
    }
    manager->release();
    while (QELGetSignalHandler()->dispatch() > 0) {
    }
  }

  // Announces the server to the manager as an available one instead of putting an item in the list
  // directly, so the manager's own rules decide. The result is null when no control-panel item
  // with that identifier is listed afterwards.
  ControlPanelItem* add(const Server& server) {
    ServerDescription* description = ServerDescription::createInstance();
    description->setServerId(server.serverId);
    description->setClassId(server.classId);
    description->setName(text(server.name));
    description->setServerContext(server.context);
    description->setPersistentId(text(server.persistentId));
    description->setHostName(text(server.hostName));
    description->setVersion(text(server.version));
    description->setCategory(text(server.category));
    manager->onServerAvailable(description);
    // Gives back only the reference from createInstance.
    description->release();
    return find(server.serverId);
  }

  ControlPanelItem* find(int32_t serverId) const {
    // The list holds general network items, so the type is checked before the cast; an item of
    // another kind gives null, as a missing one does.
    NetworkItem* item = manager->getItems().findById(serverId);
    return item != nullptr && item->canCast(ControlPanelItem::metaClass) ? static_cast<ControlPanelItem*>(item)
                                                                           : nullptr;
  }

  // The cast is unchecked and relies on the editor coming from TestEditor::make. Null when the
  // item has no editor.
  static TestEditor* editorOf(const ControlPanelItem* item) {
    return item->getEditor() != nullptr ? static_cast<TestEditor*>(item->getEditor()) : nullptr;
  }

  // The server identifiers in list order.
  std::vector<int32_t> listed() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < manager->getItems().countItems(); ++i) {
      ids.push_back(manager->getItems().getItem(i)->getDescription().getServerId());
    }
    return ids;
  }

  static void deliverPosts() {
    // Repeats until a round delivers nothing, so messages posted during delivery are handled too.
    while (QELGetSignalHandler()->dispatch() > 0) {
    }
  }

  // Declared first and so destroyed last, which keeps the classes registered while the windows and
  // network go.
  RegisteredDeviceClasses classes;
  RecordingNetwork network;
  RecordingWindows windows;
  ControlPanelManager* manager = nullptr;
};

}  // namespace Gearbay::ControlPanelTesting
