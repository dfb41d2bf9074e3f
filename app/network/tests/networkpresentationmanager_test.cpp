// NetworkPresentationManager: servers become items of "NetworkList" in the
// order they come, leave when withdrawn (a refused removal is retried every
// second), connectivity errors mark the items of one address and port until
// "Rescan All", the filter separates the items from the visible ones, and
// the list starts and stops with the listening.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/parameters/parameterinterface.h"
#include "fakenetworkmanager.h"
#include "foundation/containers/iterator.h"
#include "foundation/messaging/message.h"
#include "foundation/text/variant.h"
#include "foundation/urls/url.h"
#include "network/networkitem.h"
#include "network/networkitemcollection.h"
#include "network/networkpresentationmanager.h"
#include "network/serverdescription.h"
#include "networktesting.h"
#include "qel/gui.h"

namespace Gearbay {
namespace {

using NetworkTesting::deliverPosts;
using NetworkTesting::FakeNetworkManager;
using NetworkTesting::ServerRecordTexts;
using NetworkTesting::utf8;

using Log = std::vector<std::string>;

// Plays the library's side against a real presentation manager and checks its list, its signals,
// its properties and the calls it makes on its items. Test items and the test manager write into
// one log owned by the fixture, so the order of calls across several items can be compared in one
// go. A server enters through announce, which fills the fake's table, makes the library's call and
// delivers the posts, and it leaves through withdraw. Time is a variable of the fixture, so
// delayed work comes due only when a test moves the clock and delivers again.
class TestItem final : public NetworkItem {
 public:
  TestItem(ServerDescription* description, Log& sharedLog) : NetworkItem(description), log(&sharedLog) {}

  void onIdle() override { log->push_back("idle " + name()); }
  void activate(int32_t event) override { log->push_back("activate " + name() + " " + std::to_string(event)); }
  void open() override { log->push_back("open " + name()); }
  bool canRemove() override { return removable; }
  // The flag tells a stop of the whole list ("all") from a single item leaving ("one"); the
  // removal tests rely on telling them apart.
  void close(bool closing) override { log->push_back("close " + name() + (closing ? " all" : " one")); }
  bool isPresentable() override { return presentable; }
  bool wantsIdle() const override { return editing; }
  void onError(int32_t code) override { log->push_back("error " + name() + " " + std::to_string(code)); }

  std::string name() const { return utf8(getDescription().getName()); }

  bool removable = true;
  bool presentable = true;
  // A plain flag that nobody watches: after changing it a test has to call itemIdleChanged() for
  // the manager to ask wantsIdle() again.
  bool editing = false;

 private:
  // Not owned. It points to the fixture's log, which is destroyed only after TearDown has released
  // the manager.
  Log* log;
};

class TestManager final : public NetworkPresentationManager {
 public:
  TestManager(FakeNetworkManager* network, Log& sharedLog, bool sortByName)
      : NetworkPresentationManager(QEL::String("TestPresentation"), network), log(&sharedLog), sorted(sortByName) {}

  NetworkItem* itemAdded(ServerDescription* description) override {
    // Returning null keeps a server off the list altogether: no item, no signal, and findById does
    // not find it.
    if (utf8(description->getName()) == "unlisted") {
      return nullptr;
    }
    return new TestItem(description, *log);
  }
  int getInsertIndex(NetworkItem* item) override {
    if (!sorted) {
      return NetworkPresentationManager::getInsertIndex(item);
    }
    // The comparison is three-way, and an item that compares equal goes behind those already
    // there, so equal names stay in order of arrival.
    return insertIndexAfterEqual(item, [](NetworkItem& a, NetworkItem& b) {
      return a.getDescription().getName().compare(b.getDescription().getName());
    });
  }
  void onItemChanged(NetworkItem* item) override {
    log->push_back("changed " + utf8(item->getDescription().getName()));
  }

  // The unchecked cast holds because itemAdded creates nothing but TestItem objects.
  TestItem* item(int index) const { return static_cast<TestItem*>(getItems().getItem(index)); }

 private:
  Log* log;
  bool sorted;
};

// Records the identifiers of what a subject signals.
class SignalRecorder final : public QEL::Object {
 public:
  void notify(QEL::ISubject*, QEL::IMessage* message) override { ids.emplace_back(message->getID()); }
  std::vector<std::string> ids;

 protected:
  ~SignalRecorder() override { forgetSignals(); }
};

class NetworkPresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deliverPosts();
    // Starts from the real tick count, so time does not jump when the replacement takes over; from
    // then on it moves only when a test changes it.
    clock = QELGetSystemTicks();
    QELSetTickFunction(&readClock, nullptr);
    // Built here and not in a constructor, because sorted() is virtual and a base class
    // constructor would not reach the override of a derived fixture.
    manager = new TestManager(&network, log, sorted());
  }
  void TearDown() override {
    // Runs after every test, also where nothing listens; then the library's stopListening is not
    // called.
    manager->stopListening();
    manager->release();
    // The remaining posts are drained while the replaced clock is still in place, so the next test
    // does not inherit them.
    deliverPosts();
    QELSetTickFunction(nullptr, nullptr);
  }
  virtual bool sorted() const { return false; }

  // A server announced by the library and delivered on the main loop.
  void announce(int32_t serverId, const std::string& name, FakeNetworkManager::Info info = {}) {
    // The row must be there before the call below, since the manager asks for the server's
    // information while it handles the report.
    network.servers[serverId] = info;
    ServerRecordTexts texts;
    // The part after the slash becomes the version, so each announced server has version "1.0".
    texts.name = name + "/1.0";
    const Deziv::LocalServerRecord record = texts.record();
    manager->serverAvailable(serverId, &record);
    deliverPosts();
  }
  // Only reports the server as gone; its row in network.servers stays, and a test that needs it
  // gone erases it.
  void withdraw(int32_t serverId) {
    manager->serverUnavailable(serverId);
    deliverPosts();
  }
  std::vector<std::string> itemNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < manager->getItems().countItems(); ++i) {
      names.push_back(manager->item(i)->name());
    }
    return names;
  }
  bool property(const char* name) const {
    QEL::Variant value;
    // An unknown property fails here under its own name instead of passing as false.
    EXPECT_TRUE(manager->getProperty(value, name)) << name;
    return value.asBool();
  }
  // The name must be that of an existing parameter, because the result of findParameter is used
  // without a check.
  std::string parameterText(const char* name) const {
    QEL::String text;
    manager->findParameter(name)->toString(text);
    return utf8(text);
  }
  // Moving the clock alone runs nothing; the delivery afterwards is what lets delayed posts that
  // are now due take effect.
  static void advanceClock(int64_t milliseconds) {
    clock += milliseconds;
    deliverPosts();
  }
  static int64_t readClock(void*) { return clock; }

  // Static because readClock is registered as a plain function with a null context and has no
  // fixture to read from. SetUp sets it anew for each test.
  static inline int64_t clock = 0;
  FakeNetworkManager network;
  Log log;
  TestManager* manager = nullptr;
};

TEST_F(NetworkPresentationTest, ServersBecomeItemsInTheOrderTheyCame) {
  auto* recorder = new SignalRecorder;
  manager->addObserver(recorder->asObserver());
  announce(1, "Halbrin LTX");
  announce(2, "unlisted");
  announce(3, "Halbrin Micro Plus");
  EXPECT_EQ(itemNames(), (std::vector<std::string>{"Halbrin LTX", "Halbrin Micro Plus"}));
  // Each listed server signals itemAdded and then propertyChanged; the unlisted one in between
  // signals nothing.
  EXPECT_EQ(recorder->ids, (std::vector<std::string>{"itemAdded", "propertyChanged", "itemAdded", "propertyChanged"}));
  EXPECT_TRUE(property("hasItems"));

  TestItem* first = manager->item(0);
  EXPECT_EQ(first->getManager(), manager);
  EXPECT_EQ(utf8(first->getName()), utf8(first->getDescription().getUid())) << "the item is named by the uid";
  QEL::String version;
  first->findParameter("version")->toString(version);
  EXPECT_EQ(utf8(version), "1.0");
  // The lookup goes by server id and not by position: id 3 sits at index 1 because id 2 was never
  // listed.
  EXPECT_EQ(manager->getItems().findById(3), manager->item(1));
  EXPECT_EQ(manager->getItems().findById(2), nullptr);
  EXPECT_EQ(QEL::castObject<NetworkItemCollection>(manager->getObject("NetworkList", QEL::UID{})),
            &manager->getItems())
      << "skins reach the list by its name";
  manager->removeObserver(recorder->asObserver());
  recorder->release();
}

// Withdrawn servers leave; one whose item refuses removal stays until a
// later try, once a second, finds it willing.
TEST_F(NetworkPresentationTest, ARefusedRemovalIsRetriedEverySecond) {
  announce(1, "Halbrin LTX");
  announce(2, "Halbrin Micro Plus");
  withdraw(99);
  EXPECT_EQ(itemNames().size(), 2u) << "an unknown server changes nothing";

  withdraw(1);
  EXPECT_EQ(itemNames(), (std::vector<std::string>{"Halbrin Micro Plus"}));
  EXPECT_EQ(log, (Log{"close Halbrin LTX one"}));

  TestItem* stubborn = manager->item(0);
  stubborn->removable = false;
  // Refused at time 0, so the tries fall at 1000 and 2000 ms. The steps of 999 and 1 check both
  // sides of each.
  withdraw(2);
  advanceClock(999);
  EXPECT_EQ(itemNames().size(), 1u);
  advanceClock(1);
  EXPECT_EQ(itemNames().size(), 1u) << "still refusing: tried again";
  // The item becomes willing just after the try at 1000 ms, yet stays listed until the next one at
  // 2000 ms: a change of mind is not noticed in between.
  stubborn->removable = true;
  advanceClock(999);
  EXPECT_EQ(itemNames().size(), 1u);
  advanceClock(1);
  EXPECT_TRUE(itemNames().empty());
  EXPECT_FALSE(property("hasItems"));
}

TEST_F(NetworkPresentationTest, APendingRemovalOfAnItemThatLeftDoesNothing) {
  manager->startListening();
  announce(1, "Halbrin LTX");
  manager->item(0)->removable = false;
  // The refusal leaves a retry waiting, which comes due only after the stop below has already
  // taken the item.
  withdraw(1);
  // The stop closes the item although removable is still false; a refusal holds back only a single
  // removal.
  manager->stopListening();
  advanceClock(1000);
  EXPECT_EQ(log, (Log{"close Halbrin LTX all"})) << "closed once, by the stop";
}

// Describes a server on another computer. The address and port are what an error report is matched
// against; the host name only shows up in texts.
FakeNetworkManager::Info remoteAt(const char* address, uint16_t port) {
  FakeNetworkManager::Info info;
  info.serverContext = Deziv::ServerInfoRecord::kRemote;
  info.hostAddress = address;
  info.hostName = "rack";
  info.port = port;
  return info;
}

TEST_F(NetworkPresentationTest, ConnectivityErrorsMarkTheItemsOfOneAddressAndPort) {
  announce(1, "Amp A", remoteAt("10.0.0.5", 4712));
  announce(2, "Amp B", remoteAt("10.0.0.5", 4712));
  announce(3, "Amp C", remoteAt("10.0.0.5", 4713));
  announce(4, "Amp D", remoteAt("10.0.0.6", 4712));
  FakeNetworkManager::Info local;
  local.port = 4712;
  announce(5, "Amp E", local);

  manager->onErrorReported(1005, QEL::String("10.0.0.5"), 4712, false);
  EXPECT_TRUE(log.empty()) << "only 1003 and 1004 concern items";
  EXPECT_FALSE(property("hasErrors"));

  // Address and port must both match: Amp C differs in the port, Amp D and Amp E in the address.
  manager->onErrorReported(1003, QEL::String("10.0.0.5"), 4712, false);
  EXPECT_EQ(log, (Log{"error Amp A 1003", "error Amp B 1003"}));
  EXPECT_TRUE(property("hasErrors"));
  // Two items were marked but there is one text, and it names the last of them, Amp B.
  EXPECT_EQ(parameterText("errorMessage"), "Limited or no connectivity to \"Amp B rack (10.0.0.5)\".");

  // The flag reaches the servers of this computer on that port, without a text.
  log.clear();
  // A known text is put in first, so that the next report leaving it alone can be seen.
  manager->findParameter("errorMessage")->setValue(QEL::Variant().setString(QEL::String("kept")), false);
  // The address matches no item. With the flag set, port 4712 and being on this computer decide,
  // which leaves Amp A, B and D out because they are remote.
  manager->onErrorReported(1004, QEL::String("192.168.0.1"), 4712, true);
  EXPECT_EQ(log, (Log{"error Amp E 1004"}));
  EXPECT_EQ(parameterText("errorMessage"), "kept");

  QEL::CommandMsg rescan;
  rescan.category = "Network";
  rescan.name = "Rescan All";
  EXPECT_TRUE(manager->checkCommandCategory(rescan));
  EXPECT_TRUE(manager->interpretCommand(rescan));
  EXPECT_EQ(network.rescans, (std::vector<int32_t>{1}));
  EXPECT_FALSE(property("hasErrors"));
  EXPECT_EQ(parameterText("errorMessage"), "kept") << "the last text stays";
}

TEST_F(NetworkPresentationTest, CommandsOfTheNetworkCategory) {
  QEL::CommandMsg msg;
  msg.category = "Network";
  msg.name = "Simulate Errors";
  // With kCheckOnly the return value only says whether the command is known; the same message is
  // sent again below with the flag cleared to carry it out.
  msg.flags = QEL::CommandMsg::kCheckOnly;
  EXPECT_TRUE(manager->interpretCommand(msg));
  msg.name = "Rescan All";
  EXPECT_TRUE(manager->interpretCommand(msg));
  EXPECT_EQ(network.simulatedErrors, 0) << "a check does nothing";
  EXPECT_TRUE(network.rescans.empty());
  msg.flags = 0;
  msg.name = "Simulate Errors";
  EXPECT_TRUE(manager->interpretCommand(msg));
  EXPECT_EQ(network.simulatedErrors, 1);
  msg.name = "Other";
  EXPECT_FALSE(manager->interpretCommand(msg));
}

TEST_F(NetworkPresentationTest, HostNameTexts) {
  // A server of this process shows its host name alone, even an empty one. Elsewhere an empty name
  // gives way to the address, a name equal to the address is shown once, and a different name is
  // followed by the address in brackets.
  const struct {
    int32_t context;
    const char* hostName;
    const char* hostAddress;
    const char* shown;
  } cases[] = {
      {Deziv::ServerInfoRecord::kThisProcess, "studio", "127.0.0.1", "studio"},
      {Deziv::ServerInfoRecord::kThisProcess, "", "127.0.0.1", ""},
      {Deziv::ServerInfoRecord::kRemote, "", "10.0.0.5", "10.0.0.5"},
      {Deziv::ServerInfoRecord::kThisComputer, "10.0.0.5", "10.0.0.5", "10.0.0.5"},
      {Deziv::ServerInfoRecord::kRemote, "rack", "10.0.0.5", "rack (10.0.0.5)"},
  };
  int32_t id = 1;
  for (const auto& c : cases) {
    FakeNetworkManager::Info info;
    info.serverContext = c.context;
    info.hostName = c.hostName;
    info.hostAddress = c.hostAddress;
    // Each case announces a new id, because the servers of the earlier rounds stay listed.
    announce(id, "Amp", info);
    NetworkItem* item = manager->getItems().findById(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(utf8(item->getHostNameText()), c.shown) << c.hostName << " at " << c.hostAddress;
    ++id;
  }
}

TEST_F(NetworkPresentationTest, AChangedServerShowsItsNewHostNameAndFlags) {
  FakeNetworkManager::Info info = remoteAt("10.0.0.5", 4712);
  announce(1, "Amp A", info);
  // Attached after the server was announced, so the signals of its arrival are not in the record.
  auto* recorder = new SignalRecorder;
  manager->addObserver(recorder->asObserver());
  // Only the table changes here. The item follows once serverChanged makes the manager ask for the
  // information again.
  network.servers[1].hostName = "stage";
  network.servers[1].flags = 0x4001;
  manager->serverChanged(1);
  // No item belongs to server 42, so this report adds neither a log line nor a signal.
  manager->serverChanged(42);
  deliverPosts();
  NetworkItem* item = manager->item(0);
  EXPECT_EQ(utf8(item->getHostNameText()), "stage (10.0.0.5)");
  EXPECT_EQ(item->getDescription().getFlags(), 0x4001);
  EXPECT_EQ(log, (Log{"changed Amp A"}));
  EXPECT_EQ(recorder->ids, (std::vector<std::string>{"itemChanged"}));

  // A server the library no longer knows keeps what it showed.
  network.servers.erase(1);
  manager->serverChanged(1);
  deliverPosts();
  EXPECT_EQ(utf8(item->getHostNameText()), "stage (10.0.0.5)");
  manager->removeObserver(recorder->asObserver());
  recorder->release();
}

// Accepts the items whose server has one name; signals "changed" when told.
class NameFilter final : public QEL::Object, public IItemFilter {
 public:
  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override {
    // The caller gets a reference of its own for this interface and has to release it; other
    // requests go to the base class.
    if (obj != nullptr && interfaceId == IItemFilter::iid) {
      retain();
      *obj = static_cast<IItemFilter*>(this);
      return QEL::kResultOk;
    }
    return Object::queryInterface(interfaceId, obj);
  }
  // Both base classes see the one count kept by Object, so it does not matter through which of
  // them a reference is taken or released.
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  bool accepts(QEL::IUnknown* object) override {
    NetworkItem* item = QEL::castObject<NetworkItem>(object);
    return item != nullptr && utf8(item->getDescription().getName()) == accepted;
  }
  std::string accepted;

 protected:
  ~NameFilter() override { forgetSignals(); }
};

class RowRecorder final : public IItemView {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void**) override { return QEL::kNoInterface; }
  // The view lives on the test's stack, so counting does nothing and a release can never delete
  // it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void reserved3() override {}
  void reserved4() override {}
  void reserved5() override {}
  void reserved6() override {}
  void reserved7() override {}
  // A row is recorded as name and state, such as "Amp A 1"; an object that is not a network item
  // shows as "?".
  void addRow(QEL::IUnknown* object, int32_t state) override {
    NetworkItem* item = QEL::castObject<NetworkItem>(object);
    rows.push_back((item != nullptr ? utf8(item->getDescription().getName()) : "?") + " " + std::to_string(state));
  }
  std::vector<std::string> rows;
};

TEST_F(NetworkPresentationTest, TheFilterChoosesTheVisibleItems) {
  announce(1, "Amp A");
  announce(2, "Amp B");
  NetworkItemCollection& list = manager->getItems();
  RowRecorder view;
  ASSERT_TRUE(list.rebuild(&view));
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Amp A 1", "Amp B 1"})) << "no filter lets everything through";
  EXPECT_TRUE(property("hasVisibleItems"));

  auto* filter = new NameFilter;
  auto* recorder = new SignalRecorder;
  list.addObserver(recorder->asObserver());
  list.setFilter(filter->asUnknown());
  view.rows.clear();
  // The rows and hasVisibleItems are read after a rebuild, which puts each item to the filter
  // anew.
  list.rebuild(&view);
  EXPECT_TRUE(view.rows.empty());
  EXPECT_TRUE(property("hasItems"));
  EXPECT_FALSE(property("hasVisibleItems")) << "listed, but none shown";

  filter->accepted = "Amp B";
  // Emptied so that the check below sees only what signalChanged() causes.
  recorder->ids.clear();
  filter->signalChanged();
  EXPECT_EQ(recorder->ids, (std::vector<std::string>{"changed"})) << "the filter's change is the list's";
  list.rebuild(&view);
  EXPECT_EQ(view.rows, (std::vector<std::string>{"Amp B 1"}));
  EXPECT_TRUE(property("hasVisibleItems"));

  // A shown item that leaves is no longer a row.
  withdraw(2);
  // No rebuild comes before this check: the removal itself has to take the item out of the visible
  // ones, or a row would point to an item that left.
  EXPECT_EQ(list.countVisibleItems(), 0);
  // The list lets go of the filter before the test gives up its own reference below.
  list.setFilter(nullptr);
  list.removeObserver(recorder->asObserver());
  recorder->release();
  filter->release();
}

TEST_F(NetworkPresentationTest, TheItemModelAnswersForVisibleItemsOnly) {
  announce(1, "Amp A");
  announce(2, "Amp B");
  NetworkItemCollection& list = manager->getItems();
  // A null view is allowed: the visible items are worked out without any rows being added, and the
  // row calls below depend on them.
  list.rebuild(nullptr);
  ItemIndexRecord second;
  second.hasIndex = 1;
  second.index = 1;
  ItemIndexRecord none;
  ItemIndexRecord beyond = second;
  // Two rows have the indexes 0 and 1, so 2 is the first one past the end.
  beyond.index = 2;

  QEL::IUnknown* object = list.getRowObject(second);
  EXPECT_EQ(QEL::castObject<NetworkItem>(object), manager->item(1));
  if (object != nullptr) {
    // getRowObject returns a reference that belongs to the caller.
    object->release();
  }
  // This closes off only the row's object: its image, opening and activation still work in the
  // checks that follow.
  manager->item(1)->presentable = false;
  EXPECT_EQ(list.getRowObject(second), nullptr);
  EXPECT_EQ(list.getRowObject(none), nullptr);
  EXPECT_EQ(list.getRowObject(beyond), nullptr);
  EXPECT_NE(list.getRowImage(second), nullptr);

  EXPECT_TRUE(list.openRow(second));
  EXPECT_FALSE(list.openRow(none));
  ItemEventRecord event;
  event.event = 3;
  EXPECT_TRUE(list.activateRow(second, event));
  EXPECT_FALSE(list.activateRow(beyond, event));
  EXPECT_FALSE(list.canPerformRowRequest(second, nullptr));
  EXPECT_FALSE(list.performRowRequest(second, nullptr));
  EXPECT_EQ(log, (Log{"open Amp B", "activate Amp B 3"}));
  const ItemIndexRecord& neutral = list.getNeutralValue();
  // Summing the three fields checks in one go that the neutral record is all zeros.
  EXPECT_EQ(neutral.size + neutral.hasIndex + neutral.index, 0);
}

TEST_F(NetworkPresentationTest, TheItemUrlNamesTheApplicationManagerListAndItem) {
  announce(1, "Amp A");
  QEL::Url url;
  manager->makeItemUrl(url, manager->item(0));
  QEL::String text;
  url.getUrl(text, false);
  // The parts are the application's short id, the name TestManager passes to its base class, the
  // list's name and the item's uid.
  const std::string expected = "object://" + std::string(QEL::RootComponent::instance().getShortId().str()) +
                               "/TestPresentation/NetworkList/" + utf8(manager->item(0)->getDescription().getUid());
  EXPECT_EQ(utf8(text), expected);
}

TEST_F(NetworkPresentationTest, ItemsAnswerTheirServersProperties) {
  // The flags are split by bits: 0x0103 is the MIDI bit 0x0100 plus interface type 3. In 0x401F
  // the demo bit is 0x4000 and the type is the low four bits, so 0x1F gives 15 and not 31.
  const struct {
    int32_t context;
    int32_t flags;
    int interfaceType;
    bool remote, midi, demo;
  } cases[] = {
      {Deziv::ServerInfoRecord::kThisProcess, 0x0000, 0, false, false, false},
      {Deziv::ServerInfoRecord::kRemote, 0x0103, 3, true, true, false},
      {Deziv::ServerInfoRecord::kThisComputer, 0x401F, 15, false, false, true},
  };
  int32_t id = 1;
  for (const auto& c : cases) {
    FakeNetworkManager::Info info;
    info.serverContext = c.context;
    network.servers[id] = info;
    // Written out instead of calling announce, which has no way to set these flags: they come from
    // the server record, not from Info::flags, which stays 0 here.
    ServerRecordTexts texts;
    texts.flags = c.flags;
    const Deziv::LocalServerRecord record = texts.record();
    manager->serverAvailable(id, &record);
    deliverPosts();
    NetworkItem* item = manager->getItems().findById(id++);
    ASSERT_NE(item, nullptr);
    QEL::Variant value;
    ASSERT_TRUE(item->getProperty(value, "interfaceType"));
    EXPECT_EQ(value.intValue, c.interfaceType);
    ASSERT_TRUE(item->getProperty(value, "isRemote"));
    EXPECT_EQ(value.asBool(), c.remote);
    ASSERT_TRUE(item->getProperty(value, "hasMidiExtensions"));
    EXPECT_EQ(value.asBool(), c.midi);
    ASSERT_TRUE(item->getProperty(value, "isDemo"));
    EXPECT_EQ(value.asBool(), c.demo);
    ASSERT_TRUE(item->getProperty(value, "name"));
    QEL::String name;
    EXPECT_EQ(utf8(value.toString(name)), "Halbrin LTX");
  }
}

TEST_F(NetworkPresentationTest, TheServerListWalksTheItemsDescriptions) {
  announce(1, "Amp A");
  announce(2, "Amp B");
  IServerList* servers = nullptr;
  ASSERT_EQ(manager->item(0)->queryInterface(IServerList::iid, reinterpret_cast<void**>(&servers)), QEL::kResultOk)
      << "an item hands the request to its manager";
  QEL::Iterator* iterator = servers->newServerIterator();
  ASSERT_NE(iterator, nullptr);
  std::vector<int32_t> ids;
  while (!iterator->done()) {
    auto* description = static_cast<ServerDescription*>(iterator->next());
    ids.push_back(description->getServerId());
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  // Moves behind the final entry, so the first previous() gives server 2; done() is true again
  // once the walk back has passed server 1.
  iterator->last();
  EXPECT_EQ(static_cast<ServerDescription*>(iterator->previous())->getServerId(), 2);
  EXPECT_EQ(static_cast<ServerDescription*>(iterator->previous())->getServerId(), 1);
  EXPECT_TRUE(iterator->done());
  iterator->release();
  servers->release();

  // An item that left has no manager to ask.
  manager->item(0)->retain();
  NetworkItem* left = manager->item(0);
  withdraw(1);
  // The request fails, so no new reference was handed out and there is nothing to release for
  // servers.
  EXPECT_NE(left->queryInterface(IServerList::iid, reinterpret_cast<void**>(&servers)), QEL::kResultOk);
  left->release();
}

TEST_F(NetworkPresentationTest, ListeningRegistersAtTheLibraryAndStoppingClosesEveryItem) {
  manager->startListening();
  ASSERT_TRUE(manager->isListening());
  EXPECT_EQ(network.listeners.size(), 1u);
  EXPECT_EQ(network.errorListeners.size(), 1u);
  EXPECT_TRUE(manager->isIdleRegistered()) << "a library without a descriptor is polled";
  announce(1, "Amp A");
  announce(2, "Amp B");

  // One call does one round: the library's idle() once, then each item in list order.
  manager->onIdle();
  EXPECT_EQ(network.idles, 1);
  EXPECT_EQ(log, (Log{"idle Amp A", "idle Amp B"}));

  log.clear();
  auto* recorder = new SignalRecorder;
  manager->addObserver(recorder->asObserver());
  manager->stopListening();
  EXPECT_FALSE(manager->isListening());
  EXPECT_EQ(log, (Log{"close Amp A all", "close Amp B all"}));
  // While the list stops, only the removals are signalled; hasItems is read directly in the next
  // check.
  EXPECT_EQ(recorder->ids, (std::vector<std::string>{"itemRemoved", "itemRemoved"}));
  EXPECT_FALSE(property("hasItems"));
  EXPECT_TRUE(network.listeners.empty());
  EXPECT_TRUE(network.errorListeners.empty());
  EXPECT_FALSE(manager->isIdleRegistered());
  EXPECT_EQ(network.idles, 2) << "the library's last work is done before it stops";
  EXPECT_EQ(network.stops, 1);
  manager->onIdle();
  EXPECT_EQ(network.idles, 2) << "no work while not listening";
  manager->removeObserver(recorder->asObserver());
  recorder->release();
}

// Whoever hears "itemRemoved" may drop items itself, the one that is going
// included: each item still goes once and is closed once.
TEST_F(NetworkPresentationTest, ItemsRemovedAgainWhileTheyGoAreRemovedOnce) {
  // Calls back into the manager from inside the signal, at the moment when the list is in the
  // middle of a removal.
  struct Remover final : QEL::Object {
    std::function<void(NetworkItem*)> act;
    void notify(QEL::ISubject*, QEL::IMessage* message) override {
      if (QEL::isMessageName(*message, "itemRemoved")) {
        act(QEL::castObject<NetworkItem>(message->getArg(0).object));
      }
    }
  };
  struct Case {
    const char* what;
    bool byStop;      // the list stops instead of one server leaving
    bool dropsOther;  // the observer drops the last listed item, else the signalled one
    Log closed;
    std::vector<std::string> left;
  } cases[] = {
      {"withdrawn, drops itself", false, false, {"close Amp A one"}, {"Amp B"}},
      {"stopped, drops itself", true, false, {"close Amp A all", "close Amp B all"}, {}},
      {"stopped, drops another", true, true, {"close Amp B one", "close Amp A all"}, {}},
  };
  // In the last case the stop takes Amp A first. Its signal comes before its close, so the
  // observer removes Amp B in between: Amp B is closed first and as a single item, Amp A after it
  // as part of the stop.
  for (const Case& c : cases) {
    manager->startListening();
    announce(1, "Amp A");
    announce(2, "Amp B");
    log.clear();
    auto* remover = new Remover;
    int heard = 0;
    remover->act = [&](NetworkItem* item) {
      ++heard;
      NetworkItemCollection& list = manager->getItems();
      if (heard > 8) {
        return;  // the recursion this guards against: stop it so the test reports it
      }
      // With an empty list there is no other item to drop, so the signalled one is removed again,
      // which must have no effect.
      manager->removeItem(c.dropsOther && list.countItems() > 0 ? list.getItem(list.countItems() - 1) : item);
    };
    manager->addObserver(remover->asObserver());
    if (c.byStop) {
      manager->stopListening();
    } else {
      withdraw(1);
    }
    // The callback refers to heard and c of this round, so the observer has to go before the round
    // ends, and before the stop below signals further removals.
    manager->removeObserver(remover->asObserver());
    remover->release();
    EXPECT_EQ(log, c.closed) << c.what;
    EXPECT_EQ(heard, int(c.closed.size())) << c.what << ": itemRemoved once per item";
    EXPECT_EQ(itemNames(), c.left) << c.what;
    // Clears what the round left over, such as Amp B in the first case, so that the next one can
    // announce ids 1 and 2 afresh.
    manager->stopListening();
  }
}

// With the library's descriptor the loop sleeps until the library has work,
// unless an item has an editor: the editors' idle work runs on every pass.
TEST_F(NetworkPresentationTest, WithTheLibrarysDescriptorItemsIdleOnlyWhileOneHasAnEditor) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);  // never written: the library has no work of its own
  network.descriptor = ends[0];
  manager->startListening();
  ASSERT_TRUE(manager->isPumpWatching());
  announce(1, "Amp A");
  announce(2, "Amp B");
  const auto idlePasses = [&] {
    log.clear();
    for (int pass = 0; pass < 50; ++pass) {
      // Each pass moves the clock by a full idle interval, so idle work is due every time and 50
      // passes give a count of exactly 50 or 0.
      clock += QEL::IGUI::kIdleInterval;
      QELGetGUI()->runPass(0);
    }
    // Counts Amp A although Amp B gets the editor below: one item with an editor makes the others
    // idle too.
    return std::count(log.begin(), log.end(), "idle Amp A");
  };
  EXPECT_FALSE(manager->isIdleRegistered()) << "no editor: nothing wakes the loop";
  EXPECT_EQ(idlePasses(), 0);

  manager->item(1)->editing = true;
  manager->itemIdleChanged();
  EXPECT_TRUE(manager->isIdleRegistered());
  const int idlesBefore = network.idles;
  EXPECT_EQ(idlePasses(), 50) << "every item, on every idle pass";
  EXPECT_EQ(std::count(log.begin(), log.end(), "idle Amp B"), 50);
  EXPECT_EQ(network.idles - idlesBefore, 50) << "the library's work first, as on its descriptor";

  manager->item(1)->editing = false;
  manager->itemIdleChanged();
  EXPECT_FALSE(manager->isIdleRegistered()) << "the last editor closed";
  EXPECT_EQ(idlePasses(), 0);

  // An item that goes with its editor open takes its idle work along.
  manager->item(0)->editing = true;
  manager->itemIdleChanged();
  // Unlike the changes of the flag above, the removal needs no call of itemIdleChanged(); the
  // manager checks again by itself.
  withdraw(1);
  EXPECT_FALSE(manager->isIdleRegistered());

  // Stops first, because the manager watches the read end of the pipe until then and must not be
  // left with a closed descriptor.
  manager->stopListening();
  close(ends[0]);
  close(ends[1]);
}

TEST_F(NetworkPresentationTest, ALibraryThatRefusesToListenGetsNothingRegistered) {
  // A start result other than 0 counts as a refusal.
  network.startResult = 5;
  manager->startListening();
  EXPECT_FALSE(manager->isListening());
  EXPECT_TRUE(network.listeners.empty());
  EXPECT_FALSE(manager->isIdleRegistered());
  // Stopping after a failed start must not reach the library, which never began to listen.
  manager->stopListening();
  EXPECT_EQ(network.stops, 0);
}

// Items that rank equal keep the order they came in, whatever their addresses.
class SortedPresentationTest : public NetworkPresentationTest {
 protected:
  // Read once, when SetUp creates the manager.
  bool sorted() const override { return true; }
};

TEST_F(SortedPresentationTest, ItemsOfEqualRankKeepTheirOrderOfArrival) {
  announce(1, "B");
  announce(2, "A");
  announce(3, "B");
  announce(4, "C");
  announce(5, "A");
  announce(6, "B");
  std::vector<int32_t> ids;
  for (int i = 0; i < manager->getItems().countItems(); ++i) {
    ids.push_back(manager->item(i)->getDescription().getServerId());
  }
  // Server 5 ("A") goes behind 2 and server 6 ("B") behind 1 and 3, but ahead of 4 ("C"), although
  // 4 came earlier.
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 5, 1, 3, 6, 4}));
}

}  // namespace
}  // namespace Gearbay
