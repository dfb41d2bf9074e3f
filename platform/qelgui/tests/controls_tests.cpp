// What user controls and drag images need of the library: text bounds, a
// recording graphics, style brushes and images, the user-control view, the
// sprite and help infos.
#include <gtest/gtest.h>

#include <string>

#include "guitestsupport.h"
#include "qel/desktop.h"
#include "qel/graphics.h"
#include "qel/plugins.h"
#include "qel/sprite.h"
#include "qel/theme.h"
#include "qel/usercontrol.h"

namespace {

using QEL::IUnknown;

// Creates an object through the plug-in manager and hands the caller the reference it must
// release. The pointer comes back as void* and is cast straight to the interface whose iid was
// asked for, so the two must be the same type. A failed creation is recorded as a test failure and
// normally shows as null, which is why most callers assert on the result before using it.
template <class I>
I* make(const QEL::UID& classId) {
  void* made = nullptr;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a pointer.
  EXPECT_EQ(QELGetPlugInManager()->createInstance(classId, I::iid, &made), QEL::kResultOk);
  return static_cast<I*>(made);
}

// Asks an object for another of its interfaces. The result carries its own reference, so each
// successful query in these tests is paired with a release, separate from that of the object
// asked.
template <class I>
I* query(IUnknown* object) {
  I* found = nullptr;
  QEL::queryInterfaceOf(object, &found);
  return found;
}

// The table fits an advance of 0.6 of the size and a height of 1.25 times the size, each rounded
// up. Rounding happens per character, not on the sum: "ab" at 7.5 has an advance of 4.5, which
// becomes 5, so the width is 10 and not 9. Characters are counted, not bytes, and an empty text
// still has the full line height.
TEST(TextBounds, EveryCharacterTakesTheSameAdvance) {
  struct Case {
    const char* text;
    float size;
    int width;
    int height;
  };
  const Case cases[] = {
      {"Amp", 10, 18, 13},
      {"", 10, 0, 13},
      {"Gr\xC3\xB6\xC3\x9F" "e", 10, 30, 13},  // five characters in seven bytes
      {"Amp", 20, 36, 25},
      {"ab", 7.5f, 10, 10},  // 4.5 and 9.375 rounded up
      {"ab", 0, 12, 13},     // no size: 10 points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts away from zero so that the checks on left and top prove the call writes all four
    // edges.
    QEL::Rect bounds{9, 9, 9, 9};
    ASSERT_TRUE(QELGetGraphicsHelper()->getTextBounds(bounds, c.text, QEL::FontRecord{"Sans", c.size, 0}));
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, c.width);
    EXPECT_EQ(bounds.bottom, c.height);
  }
  QEL::Rect bounds;
  QEL::FontRecord font;
  QELGetGraphicsHelper()->getDefaultFont(font);
  EXPECT_STREQ(font.face, "Sans");
  // A null text is refused, unlike the empty one above, which is measured with width 0.
  EXPECT_FALSE(QELGetGraphicsHelper()->getTextBounds(bounds, nullptr, font));
}

TEST(RecordingGraphics, KeepsEveryCallWithItsOwnCopyOfTheTexts) {
  QEL::IRecordingGraphics* graphics = QELCreateRecordingGraphics(QEL::Rect{1, 2, 30, 40});
  QEL::Rect area;
  graphics->getRect(area);
  EXPECT_EQ(area.bottom, 40);
  {
    // The strings live only in this block and are overwritten before it ends. A recording that
    // kept the caller's pointers would show "changed" or read freed memory when the records are
    // fetched below.
    std::string text = "Preset";
    std::string face = "Serif";
    graphics->fillRoundRect(area, 5, QEL::BrushRecord{QEL::BrushRecord::kSolid, 0xFF112233u, nullptr});
    graphics->drawText(text.c_str(), QEL::Point{4, 6}, QEL::FontRecord{face.c_str(), 12, 1}, QEL::BrushRecord{});
    text.assign("changed");
    face.assign("changed");
  }
  ASSERT_EQ(graphics->countRecords(), 2);
  QEL::DrawRecord record;
  ASSERT_TRUE(graphics->getRecord(record, 0));
  EXPECT_EQ(record.kind, QEL::DrawRecord::kFillRoundRect);
  EXPECT_EQ(record.radius, 5);
  EXPECT_EQ(record.brush.colour, 0xFF112233u);
  ASSERT_TRUE(graphics->getRecord(record, 1));
  EXPECT_EQ(record.kind, QEL::DrawRecord::kText);
  EXPECT_STREQ(record.text, "Preset");
  EXPECT_STREQ(record.font.face, "Serif");
  // A text has a position but no box, so its point is found in the left and top of the record's
  // rectangle.
  EXPECT_EQ(record.rect.left, 4);
  EXPECT_EQ(record.rect.top, 6);
  // Two calls were recorded, so index 2 is the first one past the end.
  EXPECT_FALSE(graphics->getRecord(record, 2));
  QEL::IGraphics* plain = query<QEL::IGraphics>(graphics);
  EXPECT_NE(plain, nullptr);
  // Gives back only the reference the query added; the recording itself is released on the next
  // line.
  plain->release();
  graphics->release();
}

// Style entries are looked up by name, and an entry that cannot be resolved reads as null: a
// colour that does not parse, an image the theme lacks, or a name never declared. None of these
// stops the theme from loading.
TEST(StyleEntries, GradientsAndImagesByName) {
  const std::string package =
      "<Theme name=\"styles\"><Image name=\"Logo\" "
      "data=\"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\"/>"
      "<Style name=\"Sprite\">"
      "<Gradient name=\"backcolor\" start=\"#FFFFFF\" end=\"#00000080\"/>"
      "<Gradient name=\"broken\" start=\"white\" end=\"#000000\"/>"
      "<Image name=\"background\" image=\"Logo\"/>"
      "<Image name=\"missing\" image=\"NoSuchImage\"/>"
      "</Style></Theme>";
  QEL::ITheme* theme = nullptr;
  ASSERT_EQ(QELGetThemeManager()->loadThemeFromMemory(&theme, package.data(), int(package.size()), "test", nullptr,
                                                      nullptr),
            QEL::kResultOk);
  QEL::IVisualStyle* style = theme->getStyle("Sprite");
  ASSERT_NE(style, nullptr);
  // The test never releases what getBrush and getImage return; only the reference added by the
  // query is its own, and it is given back before the theme is unloaded.
  auto* gradient = query<QEL::IGradientBrush>(style->getBrush("backcolor"));
  ASSERT_NE(gradient, nullptr);
  // Theme colours are written as RRGGBB with optional alpha at the end, while the brush holds
  // alpha in the top byte. "#FFFFFF" therefore becomes opaque 0xFFFFFFFF, and "#00000080" becomes
  // 0x80000000.
  EXPECT_EQ(gradient->getStartColor(), 0xFFFFFFFFu);
  EXPECT_EQ(gradient->getEndColor(), 0x80000000u);
  gradient->release();
  EXPECT_EQ(style->getBrush("broken"), nullptr);
  EXPECT_EQ(style->getBrush("textcolor"), nullptr);
  // The style hands out the theme's own image object, not a copy, so the pointers are equal.
  EXPECT_EQ(style->getImage("background"), theme->getImage("Logo"));
  EXPECT_NE(style->getImage("background"), nullptr);
  EXPECT_EQ(style->getImage("missing"), nullptr);
  EXPECT_EQ(style->getImage("none"), nullptr);
  QELGetThemeManager()->unloadTheme(theme);
}

// Font entries of a theme are outside text: a size or a style that no font
// record can hold reads as absent rather than as whatever the conversion makes.
TEST(StyleEntries, FontValuesOutOfRangeReadAsAbsent) {
  struct Case {
    const char* size;
    const char* style;
    float expectedSize;
    int32_t expectedStyle;
  };
  // Size and style are judged separately: "12" survives next to a bad style. 2147483648 is one
  // above the largest int32_t and 1.5 is not whole, so both read as 0, while -2147483648 still
  // fits. That value is spelled -2147483647 - 1 because the literal 2147483648 does not fit an
  // int.
  const Case cases[] = {
      {"12", "3", 12, 3},
      {"1e300", "1e30", 0, 0},
      {"-1e300", "-1e30", 0, 0},
      {"12", "2147483648", 12, 0},
      {"12", "1.5", 12, 0},
      {"12", "-2147483648", 12, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " / " + c.style);
    const std::string package = std::string("<Theme name=\"fonts\"><Style name=\"Fonts\"><Font name=\"f\" face=\"Sans\" size=\"") +
                                c.size + "\" style=\"" + c.style + "\"/></Style></Theme>";
    QEL::ITheme* theme = nullptr;
    ASSERT_EQ(QELGetThemeManager()->loadThemeFromMemory(&theme, package.data(), int(package.size()), "test",
                                                        nullptr, nullptr),
              QEL::kResultOk);
    QEL::IVisualStyle* style = theme->getStyle("Fonts");
    ASSERT_NE(style, nullptr);
    QEL::FontRecord font;
    // The font is found in every case; an unusable size or style leaves only that field at 0 and
    // does not make the whole entry fail.
    ASSERT_TRUE(style->getFont(font, "f"));
    EXPECT_STREQ(font.face, "Sans");
    EXPECT_FLOAT_EQ(font.size, c.expectedSize);
    EXPECT_EQ(font.style, c.expectedStyle);
    QELGetThemeManager()->unloadTheme(theme);
  }
}

// Counts the references the view holds and the events it is given.
class CountingControl final : public QEL::IUserControl {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++references; }
  // Only counts and never deletes. The tests keep the control on the stack and can still read its
  // counters after the count has reached 0.
  uint32_t release() override { return --references; }
  int dispatchEvent(QEL::GUIEvent& event) override {
    ++events;
    // Leaving happens inside the call, and the count is taken straight afterwards, so it shows
    // whether the caller still holds the control while this function runs.
    if (hostToLeave != nullptr) {
      hostToLeave->setUserControl(nullptr);
      referencesAfterLeaving = references;
    }
    // Answering with the event's class lets a test tell the control's answer from the view's,
    // which is 0 or whatever result was set.
    return event.eventClass;
  }
  IUnknown* getViewFactory() override { return nullptr; }
  IUnknown* getContextMenuProvider() override { return nullptr; }
  IUnknown* getAccessibilityProvider() override { return nullptr; }
  IUnknown* getController() override { return nullptr; }
  QEL::IMouseHandler* getMouseHandler() override { return nullptr; }
  void destroy() override {}
  void onAttached(QEL::GUIEvent&) override {}
  void onShown(int64_t) override {}
  void onHidden(int64_t) override {}
  void onActivate(bool) override {}
  void onSizeChanged(int64_t*) override {}
  void onPositionChanged(int64_t*) override {}
  void onChildSizeChanged(int64_t, int64_t*) override {}
  void onStyleChanged(QEL::GUIEvent&) override {}
  void onTimerEvent(QEL::GUIEvent&) override {}
  void onCommandEvent(QEL::GUIEvent&) override {}
  void onDraw(QEL::GUIEvent&) override {}
  bool onMouseDown(QEL::GUIEvent&) override { return false; }
  bool onMouseUp(QEL::GUIEvent&) override { return false; }
  bool onMouseMove(QEL::GUIEvent&) override { return false; }
  bool onMouseEnter(QEL::GUIEvent&) override { return false; }
  bool onMouseLeave(QEL::GUIEvent&) override { return false; }
  bool onMouseWheel(QEL::GUIEvent&) override { return false; }
  bool onGesture(QEL::GUIEvent&) override { return false; }
  bool onTouch(QEL::GUIEvent&) override { return false; }
  bool onKey(QEL::GUIEvent&) override { return false; }
  bool onContextMenu(QEL::GUIEvent&) override { return false; }
  bool onFocus(QEL::GUIEvent&) override { return false; }
  bool onFocusLost(QEL::GUIEvent&) override { return false; }
  bool onDragEnter(QEL::GUIEvent&) override { return false; }
  bool onDragOver(QEL::GUIEvent&) override { return false; }
  bool onDragLeave(QEL::GUIEvent&) override { return false; }
  bool onDrop(QEL::GUIEvent&) override { return false; }

  // Starts at 1 for the test's own hold, as a newly created object would.
  uint32_t references = 1;
  int events = 0;
  QEL::IUserControlHost* hostToLeave = nullptr;  // set: the control takes itself out of it on an event
  uint32_t referencesAfterLeaving = 0;
};

// A control that takes itself out of its view while it handles an event is
// still held until it returns, even when the view held the only reference.
TEST(UserControlView, AControlMayLeaveItsViewWhileItHandlesAnEvent) {
  CountingControl control;
  auto* view = make<QEL::IUserControlView>(QEL::kUserControlViewClass);
  ASSERT_NE(view, nullptr);
  auto* host = query<QEL::IUserControlHost>(view);
  auto* headless = query<QEL::IHeadlessView>(view);
  host->setUserControl(&control);
  // The count goes from 1 to 2 when the view takes the control, and back to 1 here.
  control.release();  // the view's is the only reference now
  control.hostToLeave = host;
  QEL::ViewEvent event;
  EXPECT_EQ(headless->sendEvent(event.header), QEL::EventClass::kView);
  EXPECT_GE(control.referencesAfterLeaving, 1u) << "the control was let go during its own call";
  // Zero once sendEvent has returned: both the view's reference and the one held for the length of
  // the call are gone.
  EXPECT_EQ(control.references, 0u);
  EXPECT_EQ(headless->getUserControl(), nullptr);
  host->release();
  headless->release();
  view->release();
}

TEST(UserControlView, HoldsItsControlAndHandsItTheEvents) {
  CountingControl control;
  auto* view = make<QEL::IUserControlView>(QEL::kUserControlViewClass);
  ASSERT_NE(view, nullptr);
  auto* headless = query<QEL::IHeadlessView>(view);
  QEL::ViewEvent event;
  EXPECT_EQ(headless->sendEvent(event.header), 0);  // no control yet

  auto* host = query<QEL::IUserControlHost>(view);
  host->setUserControl(&control);
  EXPECT_EQ(control.references, 2u);
  EXPECT_EQ(headless->getUserControl(), &control);
  EXPECT_EQ(headless->sendEvent(event.header), QEL::EventClass::kView);
  EXPECT_EQ(control.events, 1);

  // The view's own handling records what it is given and answers as told.
  EXPECT_EQ(view->getEventHandler()->handleEvent(event.header), 0);
  headless->setHandledResult(1);
  QEL::DragEvent drag;
  drag.position = QEL::Point{3, 4};
  EXPECT_EQ(view->getEventHandler()->handleEvent(drag.header), 1);
  // Only the two direct handler calls count; neither of the sendEvent calls above was recorded,
  // with or without a control.
  ASSERT_EQ(headless->countHandledEvents(), 2);
  QEL::ViewEvent seen;
  ASSERT_TRUE(headless->getHandledEvent(seen, 1));
  EXPECT_EQ(seen.header.eventClass, QEL::EventClass::kDrag);
  // The drag position is packed into one value, y in the upper 32 bits and x in the lower: (3, 4)
  // gives 4 * 2^32 + 3 = 17179869187.
  EXPECT_EQ(seen.value, (int64_t(4) << 32) | 3);

  host->release();
  headless->release();
  view->release();
  EXPECT_EQ(control.references, 1u);  // the view gave its reference back when it went
}

// Each attribute accepts one type of value. A wrong type or an unknown id is refused and stores
// nothing, so the options attribute still reads as unset after the string was offered to it.
TEST(UserControlView, AttributesOfTheirOwnTypeHeldWithTheirOwnReference) {
  auto* view = make<QEL::IUserControlView>(QEL::kUserControlViewClass);
  QEL::IStringObject* title = guitest::makeText("Tabs");
  QEL::VariantRecord value;
  value.type = QEL::VariantRecord::kString;
  value.string = title;
  EXPECT_TRUE(view->setAttribute(QEL::IUserControlView::kTitle, value));
  EXPECT_FALSE(view->setAttribute(QEL::IUserControlView::kOptions, value));  // an integer attribute
  EXPECT_FALSE(view->setAttribute(2, value));
  // The view must have taken its own reference by now, as the title is read back after this
  // release.
  title->release();

  QEL::VariantRecord read;
  ASSERT_TRUE(view->getAttribute(read, QEL::IUserControlView::kTitle));
  ASSERT_EQ(read.valueType(), QEL::VariantRecord::kString);
  EXPECT_EQ(guitest::utf8(read.string), "Tabs");
  // Reading a string attribute hands out a reference, which the reader releases by hand; the
  // record does not do it.
  read.string->release();
  EXPECT_FALSE(view->getAttribute(read, QEL::IUserControlView::kOptions));

  // Clears the record first, so the integer value does not travel with the pointer to the released
  // title.
  value = QEL::VariantRecord();
  value.type = QEL::VariantRecord::kInt;
  value.intValue = 7;
  EXPECT_TRUE(view->setAttribute(QEL::IUserControlView::kOptions, value));
  ASSERT_TRUE(view->getAttribute(read, QEL::IUserControlView::kOptions));
  EXPECT_EQ(read.intValue, 7);
  view->release();
}

// Draws one filled box.
class BoxDrawable final : public QEL::RefCountedObject<QEL::ISpriteDrawable> {
 public:
  // Fills whatever area the graphics reports, so the recorded box reveals the size of the surface
  // the sprite drew on.
  void draw(QEL::IGraphics& graphics) override {
    QEL::Rect area;
    graphics.getRect(area);
    graphics.fillRect(area, QEL::BrushRecord{});
  }
  float getOpacity() const override { return 0.5f; }
  void reserved() override {}
};

TEST(Sprite, ShowingDrawsTheDrawableAtTheSpritesSize) {
  auto* sprite = make<QEL::ISprite>(QEL::kSpriteClass);
  ASSERT_NE(sprite, nullptr);
  auto* headless = query<QEL::IHeadlessSprite>(sprite);
  auto* view = make<QEL::IUserControlView>(QEL::kUserControlViewClass);
  // A sprite needs a view. The refused call leaves the sprite usable, and the same object is
  // constructed properly below.
  EXPECT_EQ(sprite->construct(nullptr, QEL::Rect{0, 0, 10, 10}, nullptr, 0), QEL::kInvalidArgument);
  auto* drawable = new BoxDrawable;
  sprite->setDrawable(drawable);
  ASSERT_EQ(sprite->construct(view, QEL::Rect{0, 0, 40, 20}, drawable, 0), QEL::kResultOk);
  // The sprite has its own references by now. The test drops its hold on the drawable and the view
  // here, and show() below still draws with the drawable.
  drawable->release();
  view->release();  // the sprite holds both

  EXPECT_FALSE(headless->isVisible());
  EXPECT_EQ(headless->getLastDrawing(), nullptr);
  // Moving is allowed while the sprite is hidden, and the position is kept when it is shown.
  sprite->moveTo(QEL::Point{5, 6});
  sprite->show();
  EXPECT_TRUE(headless->isVisible());
  EXPECT_EQ(headless->getPosition().y, 6);
  ASSERT_NE(headless->getLastDrawing(), nullptr);
  QEL::DrawRecord box;
  ASSERT_TRUE(headless->getLastDrawing()->getRecord(box, 0));
  // The box is 40 by 20, the size given to construct; the move to (5, 6) does not shift or resize
  // what is drawn.
  EXPECT_EQ(box.rect.right, 40);
  EXPECT_EQ(box.rect.bottom, 20);
  sprite->hide();
  EXPECT_FALSE(headless->isVisible());
  EXPECT_EQ(headless->countShows(), 1);
  headless->release();
  sprite->release();
}

TEST(HelpInfo, TheHelpManagerShowsOneInfoAtATime) {
  auto* builder = make<QEL::IHelpInfoBuilder>(QEL::kHelpInfoClass);
  ASSERT_NE(builder, nullptr);
  builder->setTitle("Drag");
  // A null text is accepted and reads back as an empty string, so readers of the info get no null
  // pointer here.
  builder->setText(nullptr);
  auto* info = query<QEL::IHelpInfo>(builder);
  // The builder and the info are two interfaces of one object. The reference from the query keeps
  // it alive after the builder's is dropped.
  builder->release();
  EXPECT_STREQ(info->getTitle(), "Drag");
  EXPECT_STREQ(info->getText(), "");

  QEL::IHelpManager* help = QELGetHelpManager();
  EXPECT_FALSE(help->isHelpMode());
  help->showHelpInfo(info);
  info->release();  // the manager keeps it while shown
  ASSERT_EQ(help->getShownHelpInfo(), info);
  EXPECT_STREQ(help->getShownHelpInfo()->getTitle(), "Drag");
  // Showing null takes the current info away. It also leaves the shared help manager with nothing
  // shown for whichever test runs next.
  help->showHelpInfo(nullptr);
  EXPECT_EQ(help->getShownHelpInfo(), nullptr);
}

}  // namespace
