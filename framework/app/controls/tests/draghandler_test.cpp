// Drag handlers: collecting the items, the drag image that follows the
// pointer, passing events to a target, context help, and the handler that
// refuses every drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls/draghandler.h"
#include "app/controls/nulldraghandler.h"
#include "app/controls/tests/controltesting.h"
#include "foundation/containers/objectlist.h"

namespace QEL {
namespace {

using ControlTesting::FakeDragSession;
using ControlTesting::LoadedTheme;
using ControlTesting::makeView;
using ControlTesting::queried;

// The subtype follows the call the event is made for: 0 for an enter, 1 over, 2 leave and 3 drop.
// Without a session the event carries null, which the handlers have to accept.
DragEvent dragAt(int32_t x, int32_t y, int32_t subtype, IDragSession* session = nullptr) {
  DragEvent event;
  event.header.subtype = subtype;
  event.position = Point{x, y};
  event.session = session;
  return event;
}

// Drags every element but those it is told to leave out, and shows one
// line per item.
class LineDragHandler : public DragHandler {
 public:
  IUnknown* makeItem(IUnknown* element, IUnknown* context) override {
    // Noted before the check below, so an element that is left out still adds its context.
    contexts.push_back(context);
    if (element == leftOut) {
      return nullptr;
    }
    return DragHandler::makeItem(element, context);
  }
  void buildImage() override {
    // With lines at 0 the drawable stays empty, which is how a test gets a handler that has items
    // but no image.
    for (int i = 0; i < lines; ++i) {
      addSpriteLine(String("Preset"));
    }
  }
  bool describeHelp(IHelpInfoBuilder& info) override {
    info.setTitle(helpTitle.c_str());
    // An empty title stands for a handler without help: the answer is false even though setTitle
    // was called.
    return !helpTitle.empty();
  }

  IUnknown* leftOut = nullptr;
  int lines = 1;
  std::string helpTitle;
  std::vector<IUnknown*> contexts;
};

// Records what it is passed; its enter goes through the base, so that it
// would show its own help if the base let it.
class RecordingTarget : public DragHandler {
 public:
  bool dragEnter(const DragEvent& event) override {
    log.push_back("enter " + where(event));
    return DragHandler::dragEnter(event);
  }
  // From here on the events are only logged, without the base's own handling, so what a test sees
  // of image and help comes from the forwarding handler.
  bool dragOver(const DragEvent& event) override { return record("over", event); }
  bool dragLeave(const DragEvent& event) override { return record("leave", event); }
  bool drop(const DragEvent& event) override { return record("drop", event); }
  bool afterDrop(const DragEvent& event) override { return record("after", event); }
  bool describeHelp(IHelpInfoBuilder& info) override {
    info.setTitle("target");
    return true;
  }

  std::vector<std::string> log;

 private:
  static std::string where(const DragEvent& event) {
    return std::to_string(event.position.x) + "," + std::to_string(event.position.y);
  }
  bool record(const char* what, const DragEvent& event) {
    log.push_back(std::string(what) + " " + where(event));
    return true;
  }
};

// Three plain objects to drag.
struct DragData {
  SharedPtr<ObjectList> list = SharedPtr<ObjectList>::adopt(new ObjectList);
  // Plain pointers without references of their own; they are good only as long as list lives.
  std::vector<Object*> elements;
  DragData() {
    list->setOwning(true);
    for (int i = 0; i < 3; ++i) {
      auto* element = new Object;
      elements.push_back(element);
      list->add(element);
    }
  }
  IUnknown* data() const { return list->asContainer(); }
};

int countItems(DragHandler& handler) {
  int count = 0;
  // The iterator comes with a reference for the caller, hence the release after the loop.
  IIterator* iterator = handler.getItems().createIterator();
  while (!iterator->done()) {
    if (iterator->nextObject() != nullptr) {
      ++count;
    }
  }
  iterator->release();
  return count;
}

const char* const kTheme =
    "<Theme name=\"drag\"><Style name=\"Standard.Sprite\"><Metric name=\"margin\" value=\"4\"/></Style></Theme>";

// A handler with a view in a theme, prepared over the three objects.
struct PreparedDrag {
  // Members are destroyed in reverse order, so the theme is declared first: it is unloaded only
  // after the handler and the view have been let go.
  LoadedTheme theme{kTheme};
  SharedPtr<IUserControlView> view = makeView();
  DragData data;
  SharedPtr<LineDragHandler> handler = SharedPtr<LineDragHandler>::adopt(new LineDragHandler);
  SharedPtr<FakeDragSession> session = SharedPtr<FakeDragSession>::adopt(new FakeDragSession);

  PreparedDrag() {
    // The order matters: prepare makes the image in the style of the handler's view, so the view
    // needs its theme and the handler its view before that.
    ControlTesting::giveTheme(*view, theme.get());
    handler->setSpriteView(view.get());
    handler->prepare(data.data(), session.get());
  }
  SharedPtr<IHeadlessSprite> sprite() const { return queried<IHeadlessSprite>(handler->getSprite()); }

  // An enter in help mode, which shows the handler's help.
  void enterInHelpMode() {
    IHelpManager* help = QELGetHelpManager();
    help->setHelpMode(true);
    handler->helpTitle = "Presets";
    handler->dragEnter(dragAt(10, 10, 0));
    // Leaving help mode does not take away the help already shown; the tests that call this check
    // that it is still there.
    help->setHelpMode(false);
  }
  // Ends the drag at 20,20 with a drop or a leave; what the handler answered.
  bool end(bool dropping) {
    const DragEvent last = dragAt(20, 20, dropping ? 3 : 2);
    return dropping ? handler->drop(last) : handler->dragLeave(last);
  }
};

TEST(DragHandlerItems, EveryElementThatMakeItemAcceptsAndTheSessionsSourceAsContext) {
  DragData data;
  auto handler = SharedPtr<LineDragHandler>::adopt(new LineDragHandler);
  // makeItem compares addresses, and the same object can have a different address for each of its
  // interfaces, so a pointer to another base would match nothing.
  handler->leftOut = static_cast<IScriptObject*>(data.elements[1]);  // as the iterator hands it out
  auto session = SharedPtr<FakeDragSession>::adopt(new FakeDragSession);
  auto source = SharedPtr<Object>::adopt(new Object);
  session->source = source->asUnknown();
  EXPECT_TRUE(handler->prepare(data.data(), session.get()));
  EXPECT_EQ(countItems(*handler), 2);
  EXPECT_TRUE(handler->getItems().contains(data.elements[0]->asUnknown()));
  EXPECT_FALSE(handler->getItems().contains(data.elements[1]->asUnknown()));
  // Three contexts for two items: makeItem was asked about the left-out element as well.
  ASSERT_EQ(handler->contexts.size(), 3u);
  EXPECT_EQ(handler->contexts[0], source->asUnknown());
  // Without a view there is no image, whatever lines there are.
  EXPECT_FALSE(handler->hasSprite());

  auto empty = SharedPtr<LineDragHandler>::adopt(new LineDragHandler);
  auto nothing = SharedPtr<ObjectList>::adopt(new ObjectList);
  EXPECT_FALSE(empty->prepare(nothing->asContainer(), nullptr));
  EXPECT_FALSE(empty->prepare(source->asUnknown(), nullptr));  // not a container
  EXPECT_FALSE(empty->prepare(nullptr, nullptr));
}

TEST(DragHandlerImage, TheImageHasTheDrawablesSizeAndFollowsThePointerBelowIt) {
  PreparedDrag drag;
  ASSERT_TRUE(drag.handler->hasSprite());
  auto sprite = drag.sprite();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->getView(), static_cast<IUnknown*>(drag.view.get()));
  // "Preset" is 36 x 13; the theme's margin of 4 goes round it.
  EXPECT_EQ(sprite->getRect().right, 44);
  EXPECT_EQ(sprite->getRect().bottom, 21);
  EXPECT_NE(sprite->getDrawable(), nullptr);
  // prepare only makes the image; the first enter shows it.
  EXPECT_FALSE(sprite->isVisible());
  EXPECT_EQ(drag.handler->getSpriteOffset().y, 30);

  drag.handler->dragEnter(dragAt(100, 50, 0, drag.session.get()));
  EXPECT_TRUE(sprite->isVisible());
  EXPECT_EQ(sprite->getPosition().x, 100);
  // The pointer's 50 plus the offset of 30.
  EXPECT_EQ(sprite->getPosition().y, 80);
  ASSERT_NE(sprite->getLastDrawing(), nullptr);
  DrawRecord text;
  // Record 0 is the filled box. The theme sets no border, so the text follows directly as record
  // 1, moved in by the margin of 4.
  ASSERT_TRUE(sprite->getLastDrawing()->getRecord(text, 1));
  EXPECT_STREQ(text.text, "Preset");
  EXPECT_EQ(text.rect.left, 4);

  drag.handler->dragOver(dragAt(120, 60, 1, drag.session.get()));
  EXPECT_EQ(sprite->getPosition().y, 90);
  // One show for the enter and one for the over: each event that moves the image shows it again.
  EXPECT_EQ(sprite->countShows(), 2);
}

TEST(DragHandlerImage, ATouchDragShowsTheImageAboveTheFinger) {
  PreparedDrag drag;
  // Changed after the fixture has prepared with a mouse session, so the offset has to be chosen
  // from the events that follow. With -60 the heights 100 and 110 become 40 and 50.
  drag.session->inputKind = IDragSession::kInputTouch;
  drag.handler->dragEnter(dragAt(100, 100, 0, drag.session.get()));
  EXPECT_EQ(drag.sprite()->getPosition().y, 40);
  drag.handler->dragOver(dragAt(100, 110, 1, drag.session.get()));
  EXPECT_EQ(drag.sprite()->getPosition().y, 50);
}

TEST(DragHandlerImage, WithoutLinesThereIsNoImageAndMovingItDoesNothing) {
  LoadedTheme theme(kTheme);
  auto view = makeView();
  DragData data;
  auto handler = SharedPtr<LineDragHandler>::adopt(new LineDragHandler);
  handler->lines = 0;
  handler->setSpriteView(view.get());
  // Items alone make a drag; the missing image does not change the answer.
  EXPECT_TRUE(handler->prepare(data.data(), nullptr));
  EXPECT_FALSE(handler->hasSprite());
  EXPECT_TRUE(handler->dragEnter(dragAt(1, 1, 0)));
  handler->moveSprite(dragAt(5, 5, 1));
  EXPECT_EQ(handler->getSprite(), nullptr);
}

TEST(DragHandlerImage, TheHandlerHidesItsImageWhenItGoes) {
  PreparedDrag drag;
  drag.handler->dragEnter(dragAt(10, 10, 0));
  // This reference keeps the sprite alive past the handler, so its visibility can still be read at
  // the end.
  auto sprite = drag.sprite();
  ASSERT_TRUE(sprite->isVisible());
  // Drops the only reference to the handler, so its destructor runs here.
  drag.handler = SharedPtr<LineDragHandler>();
  EXPECT_FALSE(sprite->isVisible());
}

TEST(DragHandlerTarget, OverEventsReachTheTargetMovedWhileTheImageFollowsThePointer) {
  PreparedDrag drag;
  auto target = SharedPtr<RecordingTarget>::adopt(new RecordingTarget);
  // Only the over-event is moved: 110 + 5 and 60 - 5 give 115,55, while enter and after arrive
  // with the position they were sent with.
  drag.handler->setTarget(target.get(), Point{5, -5});
  drag.handler->dragEnter(dragAt(100, 50, 0));
  drag.handler->dragOver(dragAt(110, 60, 1));
  drag.handler->afterDrop(dragAt(110, 60, 3));
  EXPECT_EQ(target->log, (std::vector<std::string>{"enter 100,50", "over 115,55", "after 110,60"}));
  EXPECT_EQ(drag.sprite()->getPosition().x, 110);
  // The image takes the pointer's own position, 60 + 30, and not the one moved for the target.
  EXPECT_EQ(drag.sprite()->getPosition().y, 90);
}

TEST(DragHandlerTarget, LeaveAndDropReachTheTargetHideTheImageAndTakeTheHelpAway) {
  IHelpManager* help = QELGetHelpManager();
  for (bool dropping : {false, true}) {
    SCOPED_TRACE(dropping ? "drop" : "leave");
    PreparedDrag drag;
    auto target = SharedPtr<RecordingTarget>::adopt(new RecordingTarget);
    drag.handler->setTarget(target.get());
    drag.handler->dragEnter(dragAt(10, 10, 0));
    drag.enterInHelpMode();
    ASSERT_NE(help->getShownHelpInfo(), nullptr);

    EXPECT_TRUE(drag.end(dropping));
    // Only the last entry counts, since both enters above were logged before it.
    EXPECT_EQ(target->log.back(), dropping ? "drop 20,20" : "leave 20,20");
    EXPECT_FALSE(drag.sprite()->isVisible());
    EXPECT_EQ(help->getShownHelpInfo(), nullptr);
  }
}

// A target that ends the drag while it handles the event: it lets go of the
// only reference to the handler that forwards to it (and so of itself).
class DragEndingTarget : public RecordingTarget {
 public:
  bool dragLeave(const DragEvent& event) override { return endDrag("leave", event); }
  bool drop(const DragEvent& event) override { return endDrag("drop", event); }
  bool afterDrop(const DragEvent& event) override { return endDrag("after", event); }
  bool dragOver(const DragEvent& event) override { return endDrag("over", event); }

  // The fixture's own smart pointer, so that emptying it through here releases the handler in the
  // middle of its call.
  SharedPtr<LineDragHandler>* source = nullptr;
  // Kept outside the target, which is gone by the time the test reads it.
  std::vector<std::string>* ended = nullptr;

 private:
  bool endDrag(const char* what, const DragEvent&) {
    *source = SharedPtr<LineDragHandler>();
    ended->push_back(what);  // still here: the forwarding handler holds it
    return true;
  }
};

TEST(DragHandlerTarget, ATargetMayEndTheDragThatForwardsToIt) {
  for (int subtype : {1, 2, 3, 4}) {
    SCOPED_TRACE(subtype);
    PreparedDrag drag;
    std::vector<std::string> ended;
    auto* target = new DragEndingTarget;
    target->source = &drag.handler;
    target->ended = &ended;
    drag.handler->setTarget(target);
    target->release();  // the handler holds the only reference
    drag.handler->dragEnter(dragAt(10, 10, 0));
    // Fetched before the event, because afterwards there is no handler left to ask for its sprite.
    auto sprite = drag.sprite();
    // A plain pointer, as drag.handler is emptied during the call. It dangles after the switch and
    // must not be used there.
    LineDragHandler* handler = drag.handler.get();
    const DragEvent event = dragAt(20, 20, subtype);
    // Whichever event it is, the handler loses its last outside reference halfway through and
    // still has to return the target's true.
    switch (subtype) {
      case 1: EXPECT_TRUE(handler->dragOver(event)); break;
      case 2: EXPECT_TRUE(handler->dragLeave(event)); break;
      case 3: EXPECT_TRUE(handler->drop(event)); break;
      default: EXPECT_TRUE(handler->afterDrop(event)); break;
    }
    EXPECT_EQ(drag.handler.get(), nullptr);
    // The target hears of the end once; the handler's destruction does not send it a second event.
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_FALSE(sprite->isVisible()) << "the handler that went hid its image";
  }
}

// Leave and drop without a target still end the drag: the help goes and
// the image is hidden; there is only nobody to tell.
TEST(DragHandlerTarget, LeaveAndDropWithoutATargetStillEndTheDrag) {
  IHelpManager* help = QELGetHelpManager();
  for (bool dropping : {false, true}) {
    SCOPED_TRACE(dropping ? "drop" : "leave");
    PreparedDrag drag;
    // This one enter gives both the image and the help that the end has to remove.
    drag.enterInHelpMode();
    ASSERT_NE(help->getShownHelpInfo(), nullptr);
    ASSERT_TRUE(drag.sprite()->isVisible());

    EXPECT_TRUE(drag.end(dropping));
    EXPECT_FALSE(drag.sprite()->isVisible());
    EXPECT_EQ(help->getShownHelpInfo(), nullptr);
    // Runs even when the expectation above has failed, so that the next round does not start with
    // help left over.
    help->showHelpInfo(nullptr);
  }
}

TEST(DragHandlerHelp, EnterShowsTheHandlersHelpButNotTheForwardedTargets) {
  IHelpManager* help = QELGetHelpManager();
  // The help manager is shared between tests, so help left by an earlier one is removed first.
  help->showHelpInfo(nullptr);
  help->setHelpMode(true);

  auto handler = SharedPtr<LineDragHandler>::adopt(new LineDragHandler);
  auto target = SharedPtr<RecordingTarget>::adopt(new RecordingTarget);
  handler->setTarget(target.get());
  handler->dragEnter(dragAt(1, 1, 0));
  // Shows that the enter did reach the target, so the missing help below is not just a missing
  // call.
  EXPECT_EQ(target->log.size(), 1u);
  EXPECT_EQ(help->getShownHelpInfo(), nullptr);  // the handler has none; the target may not show its own

  handler->helpTitle = "Presets";
  handler->dragEnter(dragAt(1, 1, 0));
  ASSERT_NE(help->getShownHelpInfo(), nullptr);
  EXPECT_STREQ(help->getShownHelpInfo()->getTitle(), "Presets");

  // The target entered on its own shows its help.
  help->showHelpInfo(nullptr);
  // The same target now shows its help, so being held back lasted only for the forwarded call.
  target->dragEnter(dragAt(1, 1, 0));
  ASSERT_NE(help->getShownHelpInfo(), nullptr);
  EXPECT_STREQ(help->getShownHelpInfo()->getTitle(), "target");

  help->showHelpInfo(nullptr);
  help->setHelpMode(false);
  // The title is still set, so help mode alone decides that nothing is shown.
  handler->dragEnter(dragAt(1, 1, 0));
  EXPECT_EQ(help->getShownHelpInfo(), nullptr);
}

TEST(DragHandlerCopy, TheCopyKeepsTargetStyleAndViewButNoImageOrItems) {
  PreparedDrag drag;
  auto target = SharedPtr<RecordingTarget>::adopt(new RecordingTarget);
  drag.handler->setTarget(target.get(), Point{3, 4});
  // Counted after setTarget, so it includes the handler's own reference and the copy should add
  // exactly one.
  const uint32_t targetReferences = target->getRetainCount();

  // LineDragHandler does not override clone, so the copy is a plain DragHandler without the test's
  // lines or help.
  auto copy = SharedPtr<DragHandler>::adopt(static_cast<DragHandler*>(drag.handler->clone()));
  EXPECT_EQ(target->getRetainCount(), targetReferences + 1);
  EXPECT_FALSE(copy->hasSprite());
  EXPECT_EQ(countItems(*copy), 0);
  EXPECT_EQ(countItems(*drag.handler), 3);
  EXPECT_EQ(copy->getSpriteOffset().y, 30);
  copy->dragOver(dragAt(10, 10, 1));
  // The offset was copied along with the target: 10 + 3 and 10 + 4.
  EXPECT_EQ(target->log.back(), "over 13,14");
  copy = SharedPtr<DragHandler>();
  EXPECT_EQ(target->getRetainCount(), targetReferences);
}

TEST(NullDragHandler, RefusesEveryDropAndAcceptsLeaveAndDropSilently) {
  auto handler = SharedPtr<NullDragHandler>::adopt(new NullDragHandler);
  auto session = SharedPtr<FakeDragSession>::adopt(new FakeDragSession);
  EXPECT_TRUE(handler->refusesDrop());
  EXPECT_TRUE(handler->dragEnter(dragAt(1, 1, 0, session.get())));
  // The session starts out with the copy effect, so none can only have come from the enter.
  EXPECT_EQ(session->dropEffect, IDragSession::kDropNone);
  session->dropEffect = IDragSession::kDropMove;
  EXPECT_TRUE(handler->dragOver(dragAt(2, 2, 1, session.get())));
  EXPECT_EQ(session->dropEffect, IDragSession::kDropNone);
  // Set to move once more, so that the check after leave and drop shows that neither touches the
  // effect.
  session->dropEffect = IDragSession::kDropMove;
  EXPECT_TRUE(handler->dragLeave(dragAt(2, 2, 2, session.get())));
  EXPECT_TRUE(handler->drop(dragAt(2, 2, 3, session.get())));
  EXPECT_EQ(session->dropEffect, IDragSession::kDropMove);
  EXPECT_TRUE(handler->dragOver(dragAt(2, 2, 1)));  // without a session

  // The base's answers for comparison: it does not refuse drops.
  auto plain = SharedPtr<DragHandler>::adopt(new DragHandler);
  EXPECT_FALSE(plain->refusesDrop());
  EXPECT_TRUE(plain->showsDropMarker());
}

}  // namespace
}  // namespace QEL
