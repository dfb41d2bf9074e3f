/*
 * Tests how cascadable devices find their masters: the handler asks each device's server, the test
 * plays the server's answer, and the devices are then linked, left waiting or unlinked. Two stages
 * matter throughout. An answer links the items at once, while their editors are linked only when
 * the posted messages are delivered, so tests that look at editors call deliverPosts first.
 */
#include <gtest/gtest.h>

#include <optional>

#include "controlpanels/cascadinghandler.h"
#include "controlpanels/tests/controlpanelfixture.h"

namespace Gearbay {
namespace {

using namespace ControlPanelTesting;

// The handler belongs to the manager, which the base fixture has already made. It starts observing
// before a test adds devices, so that each one is noticed as it is listed; the base destructor
// stops it again.
class CascadingHandlerTest : public ControlPanelFixture {
 protected:
  CascadingHandlerTest() : handler(manager->getCascadingHandler()) { handler.startObserving(); }

  // A cascadable device of the stack class.
  ControlPanelItem* addStack(int32_t serverId, const char* persistentId) {
    return add({serverId, kCascadable, "Stack", Deziv::ServerInfoRecord::kThisProcess, persistentId});
  }

  // The class identifier in text form, as the answers carry it. A master is matched by this class
  // together with its persistent identifier.
  const std::string stackClass = uidText(kCascadable);
  ControlPanelManager::CascadingHandler& handler;
};

// The receiver's life follows the number of cascadable devices: the plain amp adds none, the first
// stack adds one, the second stack shares it, and only the removal of the last stack takes it
// away. The identifier 7 is the first that RecordingNetwork hands out.
TEST_F(CascadingHandlerTest, OnlyCascadableDevicesAreAskedAndTheReceiverLivesWhileThereAreAny) {
  add({1, kAmp, "Amp"});
  EXPECT_TRUE(network.sent.empty());
  EXPECT_EQ(network.receiversAdded, 0) << "no cascadable device, no receiver";

  addStack(2, "a");
  ControlPanelItem* second = addStack(3, "b");
  EXPECT_EQ(network.receiversAdded, 1);
  EXPECT_EQ(handler.getReceiverId(), 7);
  EXPECT_EQ(network.queriedServers(), (std::vector<int32_t>{2, 3}));
  for (const RecordingNetwork::Sent& sent : network.sent) {
    EXPECT_EQ(sent.code, Deziv::MessageBody::kJson);
    EXPECT_EQ(sent.sender, 7) << "from the receiver";
  }

  // A changed server is asked again.
  manager->onItemChanged(second);
  EXPECT_EQ(network.queriedServers().back(), 3);

  manager->removeItem(find(2));
  // Server 3 is still listed, so the receiver has to stay.
  EXPECT_TRUE(network.removedReceivers.empty());
  manager->removeItem(second);
  EXPECT_EQ(network.removedReceivers, std::vector<int32_t>{7}) << "the last one went";
  EXPECT_EQ(handler.getReceiverId(), 0);
}

// The slave comes first here, so its answer names a master that cannot be found and it goes on the
// pending list. Each later cascadable device is a chance that the master has come, so its arrival
// has the waiting slave asked again.
TEST_F(CascadingHandlerTest, ASlaveListedBeforeItsMasterIsLinkedWhenTheMasterArrives) {
  ControlPanelItem* slave = addStack(20, "slave");
  slave->open();
  ASSERT_NE(editorOf(slave), nullptr);

  network.answer(20, stackClass, "master");
  EXPECT_EQ(slave->getMaster(), nullptr) << "the master is not listed yet";
  EXPECT_EQ(handler.getPending(), std::vector<ControlPanelItem*>{slave});

  // Forgets the slave's first query, so that the list below holds only what the master's arrival
  // causes.
  network.sent.clear();
  ControlPanelItem* master = addStack(21, "master");
  EXPECT_EQ(network.queriedServers(), (std::vector<int32_t>{21, 20})) << "the new device, then the waiting one";
  // The slave leaves the list when it is asked again, not when the answer comes; an answer that
  // still finds no master would put it back.
  EXPECT_TRUE(handler.getPending().empty());

  network.answer(21, stackClass, "");
  network.answer(20, stackClass, "master");
  EXPECT_EQ(slave->getMaster(), master);
  EXPECT_EQ(master->getMaster(), nullptr);
  EXPECT_EQ(editorOf(slave)->master, nullptr) << "the editors are linked from a posted message";

  deliverPosts();
  ASSERT_NE(editorOf(master), nullptr) << "the master's editor is opened for its slave";
  EXPECT_EQ(editorOf(slave)->master, master->getEditor());
}

// Three fruitless answers must leave one pending entry. Duplicates would show below as 21, 20, 20,
// 20 instead of 21, 20.
TEST_F(CascadingHandlerTest, ASlaveWhoseMasterStaysUnknownWaitsOnce) {
  ControlPanelItem* slave = addStack(20, "slave");
  for (int i = 0; i < 3; ++i) {
    network.answer(20, stackClass, "nowhere");
  }
  EXPECT_EQ(handler.getPending(), std::vector<ControlPanelItem*>{slave});

  network.sent.clear();
  addStack(21, "other");
  EXPECT_EQ(network.queriedServers(), (std::vector<int32_t>{21, 20})) << "asked again once, not three times";
}

// Removing a master must clear both links, the item's and the open editor's, without a further
// answer or delivery of posts.
TEST_F(CascadingHandlerTest, ARemovedMasterLeavesItsSlavesWithoutMaster) {
  ControlPanelItem* master = addStack(21, "master");
  ControlPanelItem* slave = addStack(20, "slave");
  slave->open();
  network.answer(20, stackClass, "master");
  deliverPosts();
  ASSERT_EQ(editorOf(slave)->master, master->getEditor());

  int filterChanges = 0;
  struct Counter final : QEL::Object {
    int* count;
    explicit Counter(int* c) : count(c) {}
    void notify(QEL::ISubject*, QEL::IMessage* message) override {
      if (QEL::isMessageName(*message, "filterChanged")) {
        ++*count;
      }
    }
  };
  auto* counter = new Counter(&filterChanges);
  // Observes only around the removal, so that signals from adding and linking the devices do not
  // count; the single filterChanged expected below comes from the removal.
  manager->addObserver(counter->asObserver());
  manager->removeItem(master);
  manager->removeObserver(counter->asObserver());
  counter->release();

  EXPECT_EQ(slave->getMaster(), nullptr);
  EXPECT_EQ(editorOf(slave)->master, nullptr);
  EXPECT_EQ(filterChanges, 1);
}

TEST_F(CascadingHandlerTest, AnswersThatNameNoOtherListedMasterChangeNothing) {
  ControlPanelItem* master = addStack(21, "master");
  ControlPanelItem* slave = addStack(20, "slave");

  network.answer(20, stackClass, "slave");  // itself
  EXPECT_EQ(slave->getMaster(), nullptr);
  // A device that names itself does not wait either, since no later arrival could make that answer
  // useful.
  EXPECT_TRUE(handler.getPending().empty());

  network.answer(20, uidText(kAmp), "master");  // the right key, another class
  EXPECT_EQ(slave->getMaster(), nullptr);

  network.answer(99, stackClass, "master");  // a server that is no device of this list
  EXPECT_EQ(slave->getMaster(), nullptr);
  EXPECT_EQ(master->getMaster(), nullptr);

  // A master is dropped again by an answer that names none.
  network.answer(20, stackClass, "master");
  EXPECT_EQ(slave->getMaster(), master);
  network.answer(20, stackClass, "");
  EXPECT_EQ(slave->getMaster(), nullptr);
}

// The answer links the items while only the slave's editor is open. Delivering the post opens the
// master's editor, which makes two against a limit of one, so the slave's is closed before the two
// could be linked.
TEST_F(CascadingHandlerTest, AMasterEditorOpenedForASlaveMayCloseTheSlavesEditorUnderTheLimit) {
  // With one editor allowed, opening the master's closes the slave's, the
  // oldest open one: the link is then made with nothing.
  manager->setMaxOpenEditors(1);
  ControlPanelItem* master = addStack(21, "master");
  ControlPanelItem* slave = addStack(20, "slave");
  slave->open();
  ASSERT_NE(editorOf(slave), nullptr);
  network.answer(20, stackClass, "master");
  ASSERT_EQ(slave->getMaster(), master);

  deliverPosts();
  EXPECT_NE(master->getEditor(), nullptr);
  EXPECT_EQ(slave->getEditor(), nullptr) << "closed by the limit";
  EXPECT_EQ(slave->getMaster(), master) << "the devices stay linked for the next open";
}

TEST_F(CascadingHandlerTest, ADeviceWhoseClassWentBeforeItIsStillForgottenWhenItGoes) {
  // A plug-in that unloads takes its classes with it before its servers'
  // withdrawals arrive: the item is no longer cascadable when it goes.
  constexpr QEL::UID kLeaving = deviceClass(6);
  // Held apart from the fixture's classes, so that this one class can be withdrawn in the middle
  // of the test.
  std::optional<RegisteredDeviceClasses> leaving;
  leaving.emplace(std::vector<DeviceClass>{{kLeaving, "MetaClass", "Leaving", {{"Device:Cascadable", int64_t{1}}}}});
  // Stays listed to the end and so keeps the receiver registered, without which the late answer
  // could not be handed over.
  ControlPanelItem* master = addStack(21, "master");
  ControlPanelItem* slave = add({20, kLeaving, "Leaving", Deziv::ServerInfoRecord::kThisProcess, "slave"});
  // Names a master that is not listed, which puts the slave on the pending list as well as the
  // device list; the removal has to clear it from both.
  network.answer(20, stackClass, "elsewhere");
  ASSERT_EQ(handler.getDevices(), (std::vector<ControlPanelItem*>{master, slave}));
  ASSERT_EQ(handler.getPending(), std::vector<ControlPanelItem*>{slave});

  // The order is the point of the test: with the class gone first, the handler cannot rely on the
  // cascadable attribute to decide whether it knows the item.
  leaving.reset();
  manager->removeItem(slave);
  EXPECT_EQ(handler.getDevices(), std::vector<ControlPanelItem*>{master});
  EXPECT_TRUE(handler.getPending().empty());

  // A late answer of the gone server finds nothing to touch.
  network.answer(20, stackClass, "master");
  EXPECT_EQ(master->getMaster(), nullptr);
}

}  // namespace
}  // namespace Gearbay
