// User controls: how every event class and subtype reaches its operation,
// what the base answers, the view's set-up and who keeps whom alive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/components/rootcomponent.h"
#include "app/controls/font.h"
#include "app/controls/mousehandler.h"
#include "app/controls/tests/controltesting.h"
#include "app/controls/usercontrol.h"
#include "foundation/text/mutablecstring.h"
#include "qel/graphics.h"

namespace QEL {
namespace {

using ControlTesting::LoadedTheme;
using ControlTesting::makeView;
using ControlTesting::queried;

// Records which operation an event reached and with what; the operations
// that answer give `answer`.
class RecordingControl : public UserControl {
 public:
  using UserControl::UserControl;

  // The operations without an answer log their name, and their arguments where they have any.
  // Their dispatch result is fixed, so `answer` has no effect on them.
  void onAttached(GUIEvent&) override { calls.push_back("attached"); }
  void onShown(int64_t parent) override { calls.push_back("shown " + std::to_string(parent)); }
  void onHidden(int64_t parent) override { calls.push_back("hidden " + std::to_string(parent)); }
  void onActivate(bool active) override { calls.push_back(active ? "activate true" : "activate false"); }
  // Overwrites the size after logging it, which lets a test see that the pointer leads into the
  // event itself and not to a copy.
  void onSizeChanged(int64_t* size) override { calls.push_back("size " + std::to_string(*size)); *size = 77; }
  void onPositionChanged(int64_t* position) override { calls.push_back("position " + std::to_string(*position)); }
  void onChildSizeChanged(int64_t child, int64_t* size) override {
    calls.push_back("child " + std::to_string(child) + " " + std::to_string(*size));
  }
  void onStyleChanged(GUIEvent&) override { calls.push_back("style"); }
  void onTimerEvent(GUIEvent&) override { calls.push_back("timer"); }
  void onCommandEvent(GUIEvent&) override { calls.push_back("command"); }
  void onDraw(GUIEvent&) override { calls.push_back("draw"); }
  // The operations with an answer go through log(), so one flag sets what they all return.
  bool onMouseDown(GUIEvent&) override { return log("mouse down"); }
  bool onMouseUp(GUIEvent&) override { return log("mouse up"); }
  bool onMouseMove(GUIEvent&) override { return log("mouse move"); }
  bool onMouseEnter(GUIEvent&) override { return log("mouse enter"); }
  bool onMouseLeave(GUIEvent&) override { return log("mouse leave"); }
  bool onMouseWheel(GUIEvent&) override { return log("wheel"); }
  bool onGesture(GUIEvent&) override { return log("gesture"); }
  bool onTouch(GUIEvent&) override { return log("touch"); }
  bool onKey(GUIEvent&) override { return log("key"); }
  bool onContextMenu(GUIEvent&) override { return log("context menu"); }
  bool onFocus(GUIEvent&) override { return log("focus"); }
  bool onFocusLost(GUIEvent&) override { return log("focus lost"); }
  bool onDragEnter(GUIEvent&) override { return log("drag enter"); }
  bool onDragOver(GUIEvent&) override { return log("drag over"); }
  bool onDragLeave(GUIEvent&) override { return log("drag leave"); }
  bool onDrop(GUIEvent&) override { return log("drop"); }

  // The operations reached, in order. The routing test clears it before each event and then
  // expects one entry at most.
  std::vector<std::string> calls;
  bool answer = true;

 private:
  bool log(const char* call) {
    calls.push_back(call);
    return answer;
  }
};

// Lies outside the results 0 and 1, so it can't be mistaken for a fixed one.
constexpr int kSlots = -1;  // the result is the operation's own answer

// One row drives two tests: call and result describe a control that overrides the operations, the
// remaining fields a plain UserControl with the same event.
struct Route {
  int32_t eventClass;
  int32_t subtype;
  // Includes the arguments as RecordingControl writes them, so a row also checks which value went
  // to which parameter.
  const char* call;       // what the operation was called with; "" for an event nobody takes
  int result;             // kSlots, or the fixed result of the dispatch
  int baseResult;         // what a plain UserControl answers when its view's own handling answers 0 ...
  int baseResultHandled;  // ... and when it answers 1
  bool forwarded;         // whether the plain control hands the event to its view
};

// Class 11 carries 5 at byte 16 and 9 at byte 24.
const Route kRoutes[] = {
    {1, 0, "focus", kSlots, 0, 0, false},
    {1, 1, "focus lost", kSlots, 0, 0, false},
    {1, 2, "", 0, 0, 0, false},
    {2, 0, "mouse down", kSlots, 0, 1, true},
    {2, 1, "mouse up", kSlots, 0, 0, false},
    {2, 2, "mouse move", kSlots, 0, 0, false},
    {2, 3, "mouse enter", kSlots, 1, 1, false},
    {2, 4, "mouse leave", kSlots, 1, 1, false},
    {2, 5, "", 0, 0, 0, false},
    {3, 7, "wheel", kSlots, 0, 1, true},
    {4, 3, "key", kSlots, 0, 1, true},
    {5, 0, "", 0, 0, 0, false},
    {6, 2, "context menu", kSlots, 1, 1, false},
    {7, 0, "drag enter", kSlots, 0, 0, false},
    {7, 1, "drag over", kSlots, 1, 1, false},
    {7, 2, "drag leave", kSlots, 1, 1, false},
    {7, 3, "drop", kSlots, 0, 0, false},
    {7, 4, "", 0, 0, 0, false},
    {8, 1, "gesture", kSlots, 0, 0, false},
    {9, 1, "touch", kSlots, 0, 0, false},
    {10, 0, "", 0, 0, 0, false},
    {11, 0, "draw", 1, 1, 1, true},
    {11, 1, "attached", 0, 0, 0, false},
    {11, 2, "activate true", 1, 1, 1, false},
    {11, 3, "activate false", 1, 1, 1, false},
    {11, 4, "shown 5", 1, 1, 1, false},
    {11, 5, "hidden 5", 1, 1, 1, false},
    {11, 6, "size 5", 1, 1, 1, true},
    {11, 7, "position 5", 1, 1, 1, false},
    {11, 8, "child 9 5", 1, 1, 1, false},
    {11, 9, "style", 1, 1, 1, false},
    {11, 10, "", 0, 0, 0, false},
    {12, 4, "timer", 1, 1, 1, false},
    {13, 2, "command", 1, 1, 1, false},
    {14, 0, "", 0, 0, 0, false},
};

// Uses a ViewEvent whatever the class, since the header's class and subtype choose the operation.
// The two values show up in the calls: "child 9 5" means that the child comes from value2 and its
// size from value.
ViewEvent eventFor(const Route& route) {
  ViewEvent event;
  event.header.eventClass = route.eventClass;
  event.header.subtype = route.subtype;
  event.value = 5;
  event.value2 = 9;
  return event;
}

std::string describe(const Route& route) {
  return "class " + std::to_string(route.eventClass) + " subtype " + std::to_string(route.subtype);
}

TEST(UserControlRouting, EveryClassAndSubtypeReachesItsOperationOrNone) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(describe(route));
    // The view keeps the control alive, so the raw pointer is good only as long as `view` lives,
    // which here is one round of the loop.
    auto* control = new RecordingControl;
    SharedPtr<IUserControlView> view(control->getView());
    // `view` holds a reference of its own, so this gives up only the first one. Without it the
    // view and its control would outlive the round.
    view->release();  // the creation reference is the placer's: this test's
    auto headless = queried<IHeadlessView>(view.get());
    // Both answers are tried: an operation's own answer has to come back as 1 and then 0, while a
    // fixed result stays the same. A draw gives 1 both times.
    for (bool answer : {true, false}) {
      control->answer = answer;
      control->calls.clear();
      // Made anew for each answer, because onSizeChanged writes 77 into the event; reused, the
      // second round would log "size 77".
      ViewEvent event = eventFor(route);
      const int result = headless->sendEvent(event.header);
      if (route.call[0] == '\0') {
        EXPECT_TRUE(control->calls.empty());
      } else {
        ASSERT_EQ(control->calls.size(), 1u);
        EXPECT_EQ(control->calls[0], route.call);
      }
      EXPECT_EQ(result, route.result == kSlots ? int(answer) : route.result);
    }
    // The subclass's operations took everything; none reached the view.
    EXPECT_EQ(headless->countHandledEvents(), 0);
  }
}

// The counterpart to the test above, with nothing overridden: the control answers by itself or
// passes on what its view's own handling says.
TEST(UserControlRouting, TheBaseAnswersOrHandsTheEventToItsView) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(describe(route));
    auto* control = new UserControl;
    SharedPtr<IUserControlView> view(control->getView());
    view->release();
    auto headless = queried<IHeadlessView>(view.get());
    for (int handled : {0, 1}) {
      // Sets what the view answers to events handed to it. A mouse down then gives 0 and 1 in
      // turn, while a draw gives 1 both times even though it is forwarded too.
      headless->setHandledResult(handled);
      ViewEvent event = eventFor(route);
      EXPECT_EQ(headless->sendEvent(event.header), handled != 0 ? route.baseResultHandled : route.baseResult);
    }
    // Counted over both rounds, hence 2 for an event that is forwarded each time.
    EXPECT_EQ(headless->countHandledEvents(), route.forwarded ? 2 : 0);
    if (route.forwarded) {
      ViewEvent seen;
      ASSERT_TRUE(headless->getHandledEvent(seen, 0));
      EXPECT_EQ(seen.header.eventClass, route.eventClass);
      EXPECT_EQ(seen.header.subtype, route.subtype);
    }
  }
}

// A size change reaches the view as a new event holding the size the
// control left in the event.
TEST(UserControlRouting, ASizeChangeGoesToTheViewWithTheSizeTheControlLeft) {
  auto* control = new RecordingControl;
  SharedPtr<IUserControlView> view(control->getView());
  view->release();
  auto headless = queried<IHeadlessView>(view.get());
  // eventFor reads only the class and the subtype, so the other fields of the route are mere
  // filler.
  ViewEvent event = eventFor({11, 6, "", 0, 0, 0, false});
  headless->sendEvent(event.header);
  EXPECT_EQ(event.value, 77);  // the operation was given the event's own value to change

  auto* plain = new UserControl;
  SharedPtr<IUserControlView> plainView(plain->getView());
  plainView->release();
  auto plainHeadless = queried<IHeadlessView>(plainView.get());
  ViewEvent resized = eventFor({11, 6, "", 0, 0, 0, false});
  // The width sits in the low 32 bits and the height in the high ones: 0x64 is 100 and 0x2A is 42.
  resized.value = 0x0000002A00000064;  // 100 x 42
  // Not zero, so that the 0 found in the view's event below proves that it isn't this one.
  resized.value2 = 123;
  plainHeadless->sendEvent(resized.header);
  ViewEvent seen;
  ASSERT_TRUE(plainHeadless->getHandledEvent(seen, 0));
  EXPECT_EQ(seen.header.eventClass, EventClass::kView);
  EXPECT_EQ(seen.header.subtype, ViewEventType::kSizeChanged);
  EXPECT_EQ(seen.value, 0x0000002A00000064);
  EXPECT_EQ(seen.value2, 0);  // a new event, not the one received
}

// Gives a text for a missing title as well, so a failed comparison prints something readable.
std::string titleOf(IUserControlView& view) {
  VariantRecord value;
  if (!view.getAttribute(value, IUserControlView::kTitle) || value.valueType() != VariantRecord::kString) {
    return "<none>";
  }
  // The string is taken over before the attribute's reference is given back; the other way round
  // it might already be gone.
  String title(value.string);
  value.string->release();
  return MutableCString::fromString(title, kEncodingUtf8).str();
}

// Reading an object or string attribute hands out a reference, so asking whether one exists has to
// give it back too. Plain numbers hold nothing to release.
bool hasAttribute(IUserControlView& view, int attribute) {
  VariantRecord value;
  if (!view.getAttribute(value, attribute)) {
    return false;
  }
  if (value.valueType() == VariantRecord::kObject && value.object != nullptr) {
    value.object->release();
  } else if (value.valueType() == VariantRecord::kString && value.string != nullptr) {
    value.string->release();
  }
  return true;
}

TEST(UserControlSetup, NothingButTheThemeWhenEverythingIsEmpty) {
  auto view = makeView();
  ASSERT_TRUE(view);
  // A size that isn't empty, so it would show if the empty rectangle were applied.
  view->setSize(Rect{1, 2, 30, 40}, 0);
  UserControl::setupView(*view, Rect{}, 0, 0, String());
  Rect size;
  view->getSize(size);
  EXPECT_EQ(size.left, 1);
  EXPECT_EQ(size.right, 30);
  EXPECT_EQ(size.bottom, 40);
  // Two options of 0 leave the attribute unset instead of storing a 0.
  EXPECT_FALSE(hasAttribute(*view, IUserControlView::kOptions));
  EXPECT_FALSE(hasAttribute(*view, IUserControlView::kTitle));
  // The theme is the root's: set exactly when the root has one.
  EXPECT_EQ(hasAttribute(*view, IUserControlView::kTheme), RootComponent::instance().getTheme() != nullptr);
  // A view without a theme attribute falls back to the root's theme, so this holds whether or not
  // the root has one.
  EXPECT_EQ(UserControl::getViewTheme(view.get()), RootComponent::instance().getTheme());
}

TEST(UserControlSetup, SizeOptionsAndTitle) {
  struct Case {
    Rect given;
    Rect expected;  // from a view that was {10, 20, 110, 70}
  };
  // With both extents positive the whole rectangle is taken, position included. With only one, the
  // view keeps its place and changes in that direction: width 50 gives a right edge of 10 + 50 =
  // 60, height 30 a bottom of 20 + 30 = 50. A negative extent counts like 0.
  const Case cases[] = {
      {{0, 0, 200, 100}, {0, 0, 200, 100}},
      {{0, 0, 50, 0}, {10, 20, 60, 70}},    // width only: the height stays
      {{0, 0, 0, 30}, {10, 20, 110, 50}},   // height only: the width stays
      {{5, 5, 5, 5}, {10, 20, 110, 70}},    // nothing positive: unchanged
      {{0, 0, -5, 30}, {10, 20, 110, 50}},
  };
  for (const Case& c : cases) {
    // Each case needs its own view, as the expected values start from the size set here.
    auto view = makeView();
    view->setSize(Rect{10, 20, 110, 70}, 0);
    UserControl::setupView(*view, c.given, 0, 0, String());
    Rect size;
    view->getSize(size);
    EXPECT_EQ(size.left, c.expected.left);
    EXPECT_EQ(size.top, c.expected.top);
    EXPECT_EQ(size.right, c.expected.right);
    EXPECT_EQ(size.bottom, c.expected.bottom);
  }

  auto view = makeView();
  UserControl::setupView(*view, Rect{}, 3, -1, String("Tabs"));
  VariantRecord options;
  ASSERT_TRUE(view->getAttribute(options, IUserControlView::kOptions));
  // The -1 fills just the upper half and doesn't spill into the 3 below it. The cast allows
  // comparing with an unsigned constant.
  EXPECT_EQ(static_cast<uint64_t>(options.intValue), 0xFFFFFFFF00000003u);  // the first in the low half
  EXPECT_EQ(titleOf(*view), "Tabs");

  auto second = makeView();
  // One option that isn't 0 is enough for the attribute to be written, here with 0 in the lower
  // half.
  UserControl::setupView(*second, Rect{}, 0, 4, String());
  ASSERT_TRUE(second->getAttribute(options, IUserControlView::kOptions));
  EXPECT_EQ(options.intValue, int64_t(4) << 32);
}

TEST(UserControlSetup, TheViewsThemeIsFoundThroughItsAttribute) {
  LoadedTheme theme("<Theme name=\"controls\"/>");
  ASSERT_NE(theme.get(), nullptr);
  auto view = makeView();
  // Without an attribute of its own the view gets the root's theme; once giveTheme has set one,
  // that one is found first.
  EXPECT_EQ(UserControl::getViewTheme(view.get()), RootComponent::instance().getTheme());
  ControlTesting::giveTheme(*view, theme.get());
  EXPECT_EQ(UserControl::getViewTheme(view.get()), theme.get());

  // Anything else than a theme in the attribute, or anything else than a view.
  auto other = makeView();
  VariantRecord notATheme;
  notATheme.type = VariantRecord::kObject;
  // A valid object of the wrong kind: a view where a theme is expected.
  notATheme.object = view.get();
  other->setAttribute(IUserControlView::kTheme, notATheme);
  // An attribute that holds something else gives null; the root's theme stands in only when there
  // is no attribute.
  EXPECT_EQ(UserControl::getViewTheme(other.get()), nullptr);
  // The theme here is the object asked, not the answer: it is no view, so nothing is found.
  EXPECT_EQ(UserControl::getViewTheme(theme.get()), nullptr);
  EXPECT_EQ(UserControl::getViewTheme(nullptr), nullptr);
}

// Counts its destruction, so that a test sees when the view lets go.
class CountedControl : public UserControl {
 public:
  // The title goes through the base constructor to the view, where the lifetime test reads it
  // back.
  CountedControl(int& counter) : UserControl(Rect{0, 0, 10, 10}, 0, 0, String("Counted")), destroyed(counter) {}
  void exposeMouseHandler(MouseHandler* handler) { setMouseHandler(handler); }

 protected:
  // Being protected, it can't be called from the test, so the control ends only through its
  // reference count.
  ~CountedControl() override { ++destroyed; }

 private:
  // Refers to the test's own variable, because the count is read after the control is gone. That
  // variable has to outlive the control.
  int& destroyed;
};

TEST(UserControlLifetime, TheViewKeepsTheControlAndTheCloneSharesTheMouseHandler) {
  int destroyed = 0;
  auto* control = new CountedControl(destroyed);
  // The creation reference stays with this raw pointer until the explicit release below, so the
  // test picks the moment at which the view goes.
  IUserControlView* view = control->getView();
  ASSERT_NE(view, nullptr);
  auto headless = queried<IHeadlessView>(view);
  EXPECT_EQ(headless->getUserControl(), static_cast<IUserControl*>(control));
  EXPECT_EQ(titleOf(*view), "Counted");

  auto* handler = new UserControl::MouseHandler;
  // The control takes a reference of its own, so the test still has to release the one from new at
  // the end.
  control->exposeMouseHandler(handler);
  EXPECT_EQ(control->getMouseHandler(), static_cast<IMouseHandler*>(handler));

  Object* copy = control->clone();
  auto* cloned = static_cast<UserControl*>(copy);
  // A copy starts without a view. Nothing else holds it, so the test has to release it.
  EXPECT_EQ(cloned->getView(), nullptr);
  EXPECT_EQ(cloned->getMouseHandler(), static_cast<IMouseHandler*>(handler));
  EXPECT_EQ(handler->getRetainCount(), 3u);  // this test, the control, the copy
  // This destroys the copy and its hold on the handler. `destroyed` stays 0 all the same, so the
  // copy is a UserControl and not a CountedControl.
  copy->release();
  EXPECT_EQ(handler->getRetainCount(), 2u);

  // This is a reference to the same view. Were it kept, the release below would not be the last,
  // and the control would live on.
  headless = SharedPtr<IHeadlessView>();
  EXPECT_EQ(destroyed, 0);
  view->release();  // the view goes, and with it the control
  EXPECT_EQ(destroyed, 1);
  // The control dropped its reference as it went, which leaves the test's own.
  EXPECT_EQ(handler->getRetainCount(), 1u);
  handler->release();
}

// Somebody who keeps the control past its view: the events the base hands
// to the view find no view, and nothing reaches the freed one.
TEST(UserControlLifetime, AControlKeptPastItsViewForwardsNothing) {
  auto* control = new UserControl;
  // Has to happen while the view still holds the control; without it, releasing the view would
  // destroy the control and the calls below would use freed memory.
  control->retain();  // kept by somebody besides its view
  IUserControlView* view = control->getView();
  ASSERT_NE(view, nullptr);
  view->release();  // the view goes; the control stays

  // The control has forgotten its view, which is what lets it skip forwarding.
  EXPECT_EQ(control->getView(), nullptr);
  ViewEvent draw;
  draw.header.subtype = ViewEventType::kDraw;
  // The result of a draw is fixed at 1, so it is the same without a view. A key's result comes
  // from the view, so below it falls to 0.
  EXPECT_EQ(control->dispatchEvent(draw.header), 1);
  ViewEvent key;
  key.header.eventClass = EventClass::kKey;
  EXPECT_EQ(control->dispatchEvent(key.header), 0) << "forwarded to no view";
  int64_t size = 5;
  // There is no result to check: the call only has to return without touching the freed view.
  control->onSizeChanged(&size);
  // The last reference, so the control goes here.
  control->release();
}

TEST(UserControlLifetime, TheControlAnswersItsInterfaceAndNothingForTheReservedQueries) {
  auto* control = new UserControl;
  SharedPtr<IUserControlView> view(control->getView());
  view->release();
  auto asControl = queried<IUserControl>(control->asUnknown());
  // The cast makes both sides pointers to the same interface, as the control's own address may
  // differ from that of its interface part.
  EXPECT_EQ(asControl.get(), static_cast<IUserControl*>(control));
  EXPECT_EQ(control->getViewFactory(), nullptr);
  EXPECT_EQ(control->getContextMenuProvider(), nullptr);
  EXPECT_EQ(control->getAccessibilityProvider(), nullptr);
  // Empty until a handler is set.
  EXPECT_EQ(control->getMouseHandler(), nullptr);
}

TEST(DefaultFont, IsTheGraphicsHelpersFontCopiedOnce) {
  const Font& font = defaultFont();
  FontRecord record;
  QELGetGraphicsHelper()->getDefaultFont(record);
  EXPECT_EQ(std::string(MutableCString::fromString(font.face, kEncodingUtf8).str()), std::string(record.face));
  EXPECT_EQ(font.size, record.size);
  EXPECT_EQ(font.style, record.style);
  EXPECT_EQ(font.scale, 1.0f);
  // The same address from both calls shows that one font is kept, so callers may hold on to the
  // reference.
  EXPECT_EQ(&defaultFont(), &font);
}

}  // namespace
}  // namespace QEL
