// Mouse handlers: the three records of a gesture and context help at its start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls/mousehandler.h"
#include "foundation/base/ownedpointers.h"
#include "qel/desktop.h"

namespace QEL {
namespace {

// The pointer id 7 differs from the -1 of an untouched record, so a test can tell whether a record
// was stored. Subtype 2 is a move; the gestures below pass 0 for the press and 1 for the release.
MouseEvent at(int32_t x, int32_t y, int32_t subtype = 2) {
  MouseEvent event;
  event.header.subtype = subtype;
  event.position = Point{x, y};
  event.pointerId = 7;
  return event;
}

// Keeps what each hook saw: the distance of every move from the previous
// record and from the first.
class DraggingHandler : public UserControl::MouseHandler {
 public:
  std::vector<std::string> log;
  // What onMove answers, and so what move() returns to its caller.
  bool goOn = true;
  bool describes = false;

  // Both texts are filled in even when the answer is false, so the help test shows that the answer
  // decides, not whether there is text.
  bool describeHelp(IHelpInfoBuilder& info) override {
    info.setTitle("Volume");
    info.setText("Drag up or down.");
    return describes;
  }

 protected:
  void onBegin(const MouseEvent& event) override { log.push_back("begin " + std::to_string(event.position.x)); }
  // Each distance is current minus previous: a move to (25, 20) after (15, 12) logs "10,8", and
  // with a first x of 10 it logs "from first 15".
  bool onMove(int moveFlags) override {
    const MouseEvent& now = getCurrentEvent();
    const MouseEvent& before = getPreviousEvent();
    log.push_back("move " + std::to_string(now.position.x - before.position.x) + "," +
                  std::to_string(now.position.y - before.position.y) + " from first " +
                  std::to_string(now.position.x - getFirstEvent().position.x) + " flags " +
                  std::to_string(moveFlags));
    return goOn;
  }
  // Logs the event's x beside the current record's, because the two part ways on a cancelled end.
  void onEnd(const MouseEvent& event, bool cancelled) override {
    log.push_back(std::string(cancelled ? "cancel " : "end ") + std::to_string(event.position.x) + " current " +
                  std::to_string(getCurrentEvent().position.x));
  }
};

TEST(MouseHandler, AGestureKeepsItsFirstPreviousAndCurrentRecord) {
  SharedPtr<DraggingHandler> handler = SharedPtr<DraggingHandler>::adopt(new DraggingHandler);
  IMouseHandler& gesture = *handler;
  EXPECT_EQ(gesture.getFlags(), 0u);
  gesture.begin(at(10, 10, 0));
  EXPECT_TRUE(gesture.move(at(15, 12), 0));
  EXPECT_TRUE(gesture.move(at(25, 20), 1));
  handler->goOn = false;
  // A move answered with false still counts: it is logged, and its position becomes the current
  // record.
  EXPECT_FALSE(gesture.move(at(24, 20), 0));
  gesture.end(at(30, 30, 1), false);
  EXPECT_EQ(handler->log, (std::vector<std::string>{"begin 10", "move 5,2 from first 5 flags 0",
                                                    "move 10,8 from first 15 flags 1",
                                                    "move -1,0 from first 14 flags 0", "end 30 current 30"}));
  EXPECT_EQ(handler->getFirstEvent().position.x, 10);
  // The end moved the records on once more: its own 30 is current, and the last move's 24 is
  // previous.
  EXPECT_EQ(handler->getPreviousEvent().position.x, 24);
}

TEST(MouseHandler, ACancelledEndKeepsTheLastPositionAndModifiersReachTheCurrentRecord) {
  SharedPtr<DraggingHandler> handler = SharedPtr<DraggingHandler>::adopt(new DraggingHandler);
  handler->begin(at(10, 10, 0));
  handler->move(at(40, 10), 0);
  ModifierEvent keys;
  keys.keys = KeyEvent::kShift | KeyEvent::kAlt;
  // The keys are taken over although the answer is false.
  EXPECT_FALSE(handler->notify(keys));
  EXPECT_EQ(handler->getCurrentEvent().keys, KeyEvent::kShift | KeyEvent::kAlt);
  EXPECT_EQ(handler->getCurrentEvent().position.x, 40);  // only the keys change
  handler->end(at(99, 99, 1), true);
  EXPECT_EQ(handler->log.back(), "cancel 99 current 40");
}

// Before any begin the records are those of a new mouse record: a move
// measures from (0, 0).
TEST(MouseHandler, AMoveWithoutBeginMeasuresFromTheInitialRecord) {
  SharedPtr<DraggingHandler> handler = SharedPtr<DraggingHandler>::adopt(new DraggingHandler);
  const MouseEvent& first = handler->getFirstEvent();
  EXPECT_EQ(first.header.eventClass, EventClass::kMouse);
  EXPECT_EQ(first.header.subtype, 0);
  EXPECT_EQ(first.pointerKind, MouseEvent::kPointerMouse);
  EXPECT_EQ(first.pointerId, -1);
  // Only the current and previous records take part in a move. The first keeps its pointer id of
  // -1, although this event carries 7.
  handler->move(at(6, 8), 0);
  EXPECT_EQ(handler->log, (std::vector<std::string>{"move 6,8 from first 6 flags 0"}));
  EXPECT_EQ(handler->getFirstEvent().pointerId, -1);
}

TEST(MouseHandler, InHelpModeTheGestureShowsWhatItsViewIsFor) {
  IHelpManager* help = QELGetHelpManager();
  // The help manager is shared between tests, so help left from an earlier one would spoil the
  // first case.
  help->showHelpInfo(nullptr);
  struct Case {
    bool helpMode;
    bool describes;
    bool shown;
  };
  // Help needs both the mode and a handler that describes itself; each of the first two cases
  // lacks one of them.
  for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
    help->setHelpMode(c.helpMode);
    SharedPtr<DraggingHandler> handler = SharedPtr<DraggingHandler>::adopt(new DraggingHandler);
    handler->describes = c.describes;
    handler->begin(at(1, 1, 0));
    IHelpInfo* shown = help->getShownHelpInfo();
    ASSERT_EQ(shown != nullptr, c.shown);
    if (shown != nullptr) {
      EXPECT_STREQ(shown->getTitle(), "Volume");
      EXPECT_STREQ(shown->getText(), "Drag up or down.");
    }
    EXPECT_EQ(handler->log.size(), 1u);  // the gesture begins either way
    help->showHelpInfo(nullptr);
  }
  // Left on, the mode would make gestures in later tests ask for help.
  help->setHelpMode(false);
}

}  // namespace
}  // namespace QEL
