/*
 * Runs a control panel manager against test devices and checks its list order, the life of editors
 * and windows, the idle passes and the Open Recent command. A test adds items through the shared
 * fixture, opens them, and then plays the editor's part itself: report() moves an editor from
 * state to state and whileIdle acts from inside its idle call. What reached the screen is read
 * from the fixture's recorded windows, and which editors still exist from TestEditor::living().
 * Where the order of opening decides the result, a clock is installed before the first open and
 * moved between opens.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/commands/commandmsg.h"
#include "controlpanels/tests/controlpanelfixture.h"

namespace Gearbay {
namespace {

using namespace ControlPanelTesting;

// A clock the test moves.
class VirtualClock {
 public:
  // The tick function gets this object's address as its context, so the clock must stay where it
  // was built. That is why copying is deleted, and why the destructor clears the function before
  // the address goes stale.
  VirtualClock() { QELSetTickFunction(&read, this); }
  ~VirtualClock() { QELSetTickFunction(nullptr, nullptr); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  // Time stands still between calls. Two opens with no advance() between them would see the same
  // tick and leave their order undecided.
  void advance(int64_t milliseconds) { now += milliseconds; }

 private:
  static int64_t read(void* context) { return static_cast<VirtualClock*>(context)->now; }
  int64_t now = 1000;
};

// Returns the manager's answer. With checkOnly the command is only asked about, so a true result
// must leave every editor as it was.
bool runCommand(ControlPanelManager& handler, const char* category, const char* name, bool checkOnly) {
  QEL::CommandMsg msg;
  msg.category = category;
  msg.name = name;
  msg.flags = checkOnly ? QEL::CommandMsg::kCheckOnly : 0;
  return handler.interpretCommand(msg);
}

using ControlPanelManagerTest = ControlPanelFixture;

TEST_F(ControlPanelManagerTest, OnlyKnownClassesAreListedAndAMissingIconHidesNoDevice) {
  // Only the Amp class gets an image, so one call of add() meets an icon that exists and the next
  // meets one that doesn't.
  CurrentTheme theme({"ClassIcon:ControlPanel:AudioDevice:Amp"});
  ControlPanelItem* withIcon = add({1, kAmp, "Amp"});
  ControlPanelItem* withoutIcon = add({2, kCascadable, "Stack"});
  EXPECT_EQ(add({3, kUnknown, "Stranger"}), nullptr) << "a class the plug-in manager does not know";
  ASSERT_NE(withIcon, nullptr);
  ASSERT_NE(withoutIcon, nullptr) << "a class without an icon in the theme is still listed";
  EXPECT_EQ(manager->getItems().countItems(), 2);

  // The type is looked at before the object member is read, because a variant of another type
  // holds no object there. A missing icon thus comes out as null.
  auto iconOf = [](ControlPanelItem* item) -> QEL::IUnknown* {
    QEL::Variant value = item->findParameterByTag(NetworkItem::kIconTag)->getValue();
    return value.valueType() == QEL::VariantRecord::kObject ? value.object : nullptr;
  };
  // Compares identity and not raw pointers, since one object can be reached through interface
  // pointers with different addresses.
  EXPECT_TRUE(QEL::isSameObject(iconOf(withIcon), theme.image("ClassIcon:ControlPanel:AudioDevice:Amp")));
  EXPECT_EQ(iconOf(withoutIcon), nullptr);
}

TEST_F(ControlPanelManagerTest, PanelsComeFirstThenThisProcessThisComputerOthersAndEqualsKeepTheirOrder) {
  using Context = Deziv::ServerInfoRecord;
  add({1, kAmp, "remote", Context::kRemote});
  add({2, kAmp, "local", Context::kThisComputer});
  add({3, kAmp, "own", Context::kThisProcess});
  add({4, kPanel, "panel", Context::kRemote});
  // Context 9 is none of the three named ones used here. It must still be listed, and sorts behind
  // the remote item.
  add({5, kAmp, "odd", 9});
  add({6, kAmp, "local again", Context::kThisComputer});
  add({7, kPanel, "panel again", Context::kRemote});
  add({8, kAmp, "own again", Context::kThisProcess});
  // Panels 4 and 7 lead although they are remote. Then come 3 and 8 of this process, 2 and 6 of
  // this computer, remote 1 and odd 5. Within each pair the lower ID was added first and stays
  // first.
  EXPECT_EQ(listed(), (std::vector<int32_t>{4, 7, 3, 8, 2, 6, 1, 5}));

  // Equal keys compare equal both ways, whatever the items' addresses.
  ControlPanelItem* a = find(2);
  ControlPanelItem* b = find(6);
  EXPECT_EQ(a->compare(*b), 0);
  EXPECT_EQ(b->compare(*a), 0);
}

TEST_F(ControlPanelManagerTest, AnIncompatibleRevisionNeverOpens) {
  // The last field is the revision the device reports. "3" fits the kRevised class and "4" does
  // not, while the same "4" passes for kAmp, which states no revision to compare with.
  ControlPanelItem* same = add({1, kRevised, "Same", 2, "", "", "3"});
  ControlPanelItem* newer = add({2, kRevised, "Newer", 2, "", "", "4"});
  ControlPanelItem* free = add({3, kAmp, "Free", 2, "", "", "4"});
  EXPECT_FALSE(same->isIncompatible());
  EXPECT_TRUE(newer->isIncompatible());
  EXPECT_FALSE(free->isIncompatible()) << "a class without a revision";

  QEL::Variant state;
  // The failed state can be read before any attempt to open, so a view can show it without an
  // editor to ask.
  ASSERT_TRUE(newer->getProperty(state, "syncState"));
  EXPECT_EQ(state.intValue, IControlPanelEditor::kFailed);
  newer->open();
  EXPECT_FALSE(newer->openEditor());
  EXPECT_EQ(newer->getEditor(), nullptr);
  // A refused open must not count as use. The order stays at zero, the same as for an item that
  // was not opened at all.
  EXPECT_EQ(newer->getOpenOrder(), 0);
  same->open();
  EXPECT_NE(same->getEditor(), nullptr);
}

TEST_F(ControlPanelManagerTest, AnEditorWindowIsShownOnceTheEditorIsReady) {
  // Must be set before activate(0) creates the editor. State 0 is not kReady, so the open stays
  // pending until the test reports otherwise.
  TestEditor::initialState() = 0;
  ControlPanelItem* item = add({1, kAmp, "Amp"});
  item->activate(ControlPanelItem::kNoOpenEvent);
  EXPECT_EQ(item->getEditor(), nullptr) << "event 8 does not open";

  item->activate(0);
  TestEditor* editor = editorOf(item);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->initialized);
  EXPECT_EQ(editor->description, item->getDescription().asServerDescription());
  ASSERT_NE(item->getWindow(), nullptr);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
  // on a match, npos otherwise.
  EXPECT_EQ(RecordingWindows::windowOf(item->getWindow())->url.rfind("object://", 0), 0u);
  EXPECT_TRUE(item->isOpenPending());
  EXPECT_FALSE(item->isEditorReady());
  EXPECT_TRUE(windows.shown.empty()) << "not shown before the editor is ready";

  // State 1 is neither ready nor failed, and a step between the two leaves the pending open alone.
  editor->report(1);
  EXPECT_TRUE(item->isOpenPending());
  editor->report(IControlPanelEditor::kReady);
  EXPECT_FALSE(item->isOpenPending());
  EXPECT_TRUE(item->isEditorReady());
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0], item->getWindow());

  // A failed editor drops the pending open: nothing is shown.
  ControlPanelItem* other = add({2, kAmp, "Other"});
  other->open();
  editorOf(other)->report(IControlPanelEditor::kFailed);
  EXPECT_FALSE(other->isOpenPending());
  EXPECT_EQ(windows.shown.size(), 1u);

  item->close(true);
  EXPECT_EQ(item->getEditor(), nullptr);
  EXPECT_EQ(item->getWindow(), nullptr);
  EXPECT_TRUE(windows.shown.empty());
  // The one left belongs to Other. Its failure dropped the pending open but did not destroy the
  // editor.
  EXPECT_EQ(TestEditor::living().size(), 1u) << "the closed editor is gone";
}

// With the library's descriptor the idle passes run only while an editor is
// open, and its idle work reaches it on each of them.
TEST_F(ControlPanelManagerTest, AnOpenEditorKeepsTheIdlePassesComingUntilItCloses) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  // Set before startListening(), so the manager has a descriptor to wait on from the start and
  // needs no idle pass just for listening. The pipe supplies a real one on which nothing arrives.
  network.descriptor = ends[0];
  manager->startListening();
  ControlPanelItem* item = add({1, kAmp, "Amp"});
  EXPECT_FALSE(manager->isIdleRegistered());

  item->open();
  TestEditor* editor = editorOf(item);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(manager->isIdleRegistered());
  manager->onIdle();
  EXPECT_EQ(editor->idles, 1);

  item->close(false);
  EXPECT_FALSE(manager->isIdleRegistered()) << "the last editor closed";
  // Listening ends before the pipe is closed. Otherwise the manager could go on watching a closed
  // number, which the system may hand out again for something else.
  manager->stopListening();
  close(ends[0]);
  close(ends[1]);
}

// An editor's idle work may close it or remove its item: the editor and the
// item last until its idle call has returned, and the items after it still
// get theirs in the same pass.
TEST_F(ControlPanelManagerTest, AnEditorsIdleWorkMayEndItsEditorOrItsItem) {
  manager->startListening();
  // Both rounds use server IDs 1 and 2, so each has to empty the list before the next one adds its
  // items.
  for (const char* ending : {"closes its editor", "removes its item"}) {
    SCOPED_TRACE(ending);
    ControlPanelItem* first = add({1, kAmp, "First"});
    ControlPanelItem* second = add({2, kAmp, "Second"});
    first->open();
    second->open();
    TestEditor* ended = editorOf(first);
    TestEditor* next = editorOf(second);
    ASSERT_NE(ended, nullptr);
    ASSERT_NE(next, nullptr);
    const std::string which = ending;
    // Runs inside the editor's own idle call, so it ends an object whose method is still on the
    // stack. Captures by reference are enough because onIdle() is called within the same round.
    ended->whileIdle = [&] {
      if (which == "closes its editor") {
        first->close(true);
      } else {
        manager->removeItem(first);
      }
    };
    manager->onIdle();
    EXPECT_EQ(next->idles, 1) << "the next item's editor in the same pass";
    EXPECT_EQ(TestEditor::living().size(), 1u) << "the ended editor is gone once its call returned";
    EXPECT_EQ(manager->getItems().countItems(), which == "closes its editor" ? 2 : 1);
    // Goes backwards so that a removal does not shift the items still to be visited.
    for (int i = manager->getItems().countItems() - 1; i >= 0; --i) {
      manager->removeItem(manager->getItems().getItem(i));
    }
  }
  manager->stopListening();
}

TEST_F(ControlPanelManagerTest, OneOpenEditorAtMostClosesTheEditorOpenedFirst) {
  VirtualClock clock;
  ControlPanelItem* first = add({1, kAmp, "First"});
  ControlPanelItem* second = add({2, kAmp, "Second"});
  ControlPanelItem* third = add({3, kAmp, "Third"});

  // No limit: every editor stays.
  first->open();
  clock.advance(10);
  second->open();
  EXPECT_NE(first->getEditor(), nullptr);
  EXPECT_NE(second->getEditor(), nullptr);

  manager->setMaxOpenEditors(1);
  second->close(true);
  clock.advance(10);
  first->open();  // already open: the order of use moves on
  clock.advance(10);
  // First was opened at tick 1000 and again at 1020, and second now opens at 1030. The limit of
  // one includes the editor being opened, so first has to go.
  second->open();
  EXPECT_EQ(first->getEditor(), nullptr) << "the editor opened first went";
  EXPECT_NE(second->getEditor(), nullptr);
  clock.advance(10);
  third->open();
  EXPECT_EQ(second->getEditor(), nullptr);
  EXPECT_NE(third->getEditor(), nullptr);
  EXPECT_EQ(TestEditor::living().size(), 1u);
}

TEST_F(ControlPanelManagerTest, OpenRecentOpensThePanelUsedLast) {
  VirtualClock clock;
  ControlPanelItem* first = add({1, kAmp, "First"});
  ControlPanelItem* second = add({2, kAmp, "Second"});
  QEL::Variant recent;
  ASSERT_TRUE(manager->getProperty(recent, "hasRecentItem"));
  EXPECT_FALSE(recent.asBool());
  EXPECT_FALSE(runCommand(*manager, "Network", "Open Recent", false)) << "nothing was ever opened";

  second->open();
  clock.advance(5);
  first->open();
  // First is closed before second, the reverse of what recency by closing would need. First was
  // opened at 1005 and second at 1000, so opening alone makes first the recent one.
  first->close(true);
  second->close(true);
  ASSERT_TRUE(manager->getProperty(recent, "hasRecentItem"));
  EXPECT_TRUE(recent.asBool());

  EXPECT_TRUE(runCommand(*manager, "Network", "Open Recent", true));
  EXPECT_EQ(first->getEditor(), nullptr) << "a check does not open";
  EXPECT_TRUE(runCommand(*manager, "Network", "Open Recent", false));
  EXPECT_NE(first->getEditor(), nullptr);
  EXPECT_EQ(second->getEditor(), nullptr);
}

TEST_F(ControlPanelManagerTest, AnEditorThatCannotTerminateHoldsItsItemBack) {
  ControlPanelItem* item = add({1, kAmp, "Amp"});
  EXPECT_TRUE(item->canRemove());
  item->open();
  // The editor is asked on each canRemove() call. The answer follows the flag both ways, so it
  // must not be remembered from an earlier call.
  editorOf(item)->terminable = false;
  EXPECT_FALSE(item->canRemove());
  editorOf(item)->terminable = true;
  EXPECT_TRUE(item->canRemove());
}

}  // namespace
}  // namespace Gearbay
