// The amplifier manager on a stand-in network library, with an amplifier
// class whose editors the test drives, editor windows and a desktop it can
// watch, the "AmpManager" settings emptied and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ampmanager/ampmanagersettings.h"
#include "ampmanager/corvelcontrolpanelitem.h"
#include "ampmanager/corvelcontrolpanelmanager.h"
#include "app/parameters/paramcontainer.h"
#include "app/parameters/parameterinterface.h"
#include "controlpanels/tests/controlpanelfixture.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"

namespace Gearbay::AmpManagerTesting {

using ControlPanelTesting::RecordingNetwork;
using ControlPanelTesting::RecordingWindows;
using ControlPanelTesting::TestEditor;
using ControlPanelTesting::text;
using ControlPanelTesting::textOf;

// Replaces the tick function while it lives and clears it in the destructor, because the function
// works on a pointer to this object. That pointer is also why the clock must not be copied.
class VirtualClock {
 public:
  VirtualClock() { QELSetTickFunction(&read, this); }
  ~VirtualClock() { QELSetTickFunction(nullptr, nullptr); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  void advance(int64_t milliseconds) { now += milliseconds; }

 private:
  static int64_t read(void* context) { return static_cast<VirtualClock*>(context)->now; }
  int64_t now = 1000;
};

class RecordingDesktop final : public IManagerDesktop {
 public:
  void showPage(const char* page) override { pages.emplace_back(page); }
  void setConnectionActivity(int activity) override { activities.push_back(activity); }
  void openApplicationSettings() override { ++settingsOpened; }

  std::vector<std::string> pages;
  std::vector<int> activities;
  int settingsOpened = 0;
};

// Counts its starts and stops; may take itself or another scanner out of
// the host when it is told to stop.
class CountingScanner final : public IAmpScanner {
 public:
  void reserved0() override {}
  bool isRunning() override { return running; }
  void start() override {
    ++starts;
    running = true;
  }
  // The scanner counts as stopped before it takes others out, so whoever asks it during those
  // calls gets the new state. The host must be set when removeOnStop is not empty.
  void stop() override {
    ++stops;
    running = false;
    for (IAmpScanner* leaving : removeOnStop) {
      host->removeScanner(leaving);
    }
  }

  IScannerHost* host = nullptr;
  std::vector<IAmpScanner*> removeOnStop;
  bool running = false;
  int starts = 0;
  int stops = 0;
};

inline QEL::Attributes* ampSettings() {
  return QEL::Settings::instance()->getAttributes(QEL::String(AmpManagerSettings::kSection));
}

struct Amp {
  int32_t serverId;
  const char* name;
  const char* deviceId;
  int32_t flags = 0;
};

class AmpManagerFixture : public ::testing::Test {
 protected:
  static constexpr QEL::UID kAmpClass = ControlPanelTesting::deviceClass(1);

  AmpManagerFixture() : classes({{kAmpClass, "MetaClass", "Amp"}}, &TestEditor::make) {
    QEL::Settings::instance()->enableAutoSave(false);
    ampSettings()->removeAll();
    // The state is static and outlives a test, so it is set anew before an editor is made.
    TestEditor::initialState() = IControlPanelEditor::kReady;
    manager = new CorvelControlPanelManager(&network, &windows, &desktop);
  }

  // The body runs before the members are destroyed, so the manager is released while its network,
  // windows and desktop still exist. The posts come last, so that nothing of this test is
  // delivered in the next one.
  ~AmpManagerFixture() override {
    manager->getCascadingHandler().stopObserving();
    // Backwards, because a removal shortens the list and the lower indices stay valid.
    for (int i = manager->getItems().countItems() - 1; i >= 0; --i) {
      manager->getItems().getItem(i)->close(true);
      manager->removeItem(manager->getItems().getItem(i));
    }
    manager->release();
    deliverPosts();
    ampSettings()->removeAll();
  }

  // Lists a server as the network library would: it fills in a description, tells the manager and
  // looks the item up by its identifier. The result is null when the manager listed no item or one
  // of another class. The reference taken here is dropped once the manager has been told.
  CorvelControlPanelItem* add(const Amp& amp) {
    ServerDescription* description = ServerDescription::createInstance();
    description->setServerId(amp.serverId);
    description->setClassId(kAmpClass);
    description->setName(text(amp.name));
    description->setPersistentId(text(amp.deviceId));
    description->setFlags(amp.flags);
    description->setCategory(text("AUD"));
    manager->onServerAvailable(description);
    description->release();
    NetworkItem* item = manager->getItems().findById(amp.serverId);
    return item != nullptr ? QEL::castObject<CorvelControlPanelItem>(static_cast<QEL::IScriptObject*>(item))
                           : nullptr;
  }

  // Opens the item and has its editor report ready, so that its window shows.
  void openWithWindow(ControlPanelItem* item) {
    item->open();
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(item->getEditor(), nullptr);
    static_cast<TestEditor*>(item->getEditor())->report(IControlPanelEditor::kReady);
    ASSERT_TRUE(windows.isShown(item->getWindow()));
  }

  // Moves the clock and delivers what fell due.
  void pass(int64_t milliseconds) {
    clock.advance(milliseconds);
    deliverPosts();
  }

  static void deliverPosts() {
    // Repeats until a pass delivers nothing, since a delivered message may post another that is
    // due at once.
    while (QELGetSignalHandler()->dispatch() > 0) {
    }
  }

  // A tag without a parameter reads as 0 too, so a 0 alone does not prove that the parameter
  // exists.
  int64_t value(int tag) const { return manager->getValue(tag); }

  // The user changes a parameter, as a view would.
  void set(int tag, int64_t newValue) {
    QEL::IParameter* parameter = manager->getParameters().findParameterByTag(tag);
    ASSERT_NE(parameter, nullptr);
    QEL::Variant v;
    parameter->setValue(v.setInt(newValue), true);
  }

  static void setAutoConnect(int64_t mode) { AmpManagerSettings::setAutoConnect(mode); }

  // The items a list view shows, by server identifier.
  std::vector<int32_t> visible() {
    // Rebuilt first, so that a filter taken away since the last build no longer counts.
    manager->getItems().rebuild(nullptr);
    std::vector<int32_t> ids;
    for (int i = 0; i < manager->getItems().countVisibleItems(); ++i) {
      ids.push_back(manager->getItems().getVisibleItem(i)->getDescription().getServerId());
    }
    return ids;
  }

  // Members are built in this order and destroyed in reverse: the clock is there before and after
  // the others, and the amplifier class is registered before the constructor's body makes the
  // manager.
  VirtualClock clock;
  ControlPanelTesting::RegisteredDeviceClasses classes;
  RecordingNetwork network;
  RecordingWindows windows;
  RecordingDesktop desktop;
  // Holds one reference, which the destructor gives back. A test may release it and put another
  // manager here.
  CorvelControlPanelManager* manager = nullptr;
};

}  // namespace Gearbay::AmpManagerTesting
