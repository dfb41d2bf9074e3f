// The standard drag image: how its lines are placed, what it takes from the
// theme's style and what it draws. Text sizes are the headless library's:
// 6 pixels a character and 13 a line in the default font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/controls/standardspritedrawable.h"
#include "app/controls/tests/controltesting.h"
#include "foundation/text/mutablecstring.h"
#include "qel/graphics.h"

namespace QEL {
namespace {

using ControlTesting::LoadedTheme;

// The bitmap's 2 by 2 pixels don't show in the expected bounds: the layout gives an icon 16
// pixels, or 32 as a large icon. adopt takes over the creation reference, so nothing here has to
// release it.
SharedPtr<IImage> smallImage() {
  return SharedPtr<IImage>::adopt(QELGetGraphicsHelper()->createBitmap(2, 2, IGraphicsHelper::kBitmapFormatRGBA, 1.0f));
}

// One line of a drag image as the tables write it. A bold line counts as a heading, which matters
// when the layout decides whether a lone icon moves to the front.
struct LineSpec {
  const char* text;
  bool bold;
  bool icon;
  uint32_t flags;
};

struct LayoutCase {
  const char* name;
  std::vector<LineSpec> lines;
  // A lower limit for the total width, margins included: with 100 the drawable is 100 wide, not
  // 106.
  int32_t minWidth;
  // Each line's bounds after the layout (an icon put in front comes first).
  std::vector<Rect> bounds;
  // The drawable's size is the extent of its lines plus the default margin of 3 on both sides:
  // "Gearbay" is 7 * 6 = 42 by 13, which gives 48 by 19.
  int32_t width;
  int32_t height;
};

// Builds a drawable that has its lines but no layout yet; the caller sets further fields first and
// then calls arrangeLines. Lines that ask for an icon share the one passed in.
SharedPtr<StandardSpriteDrawable> drawableWith(const std::vector<LineSpec>& lines, const SharedPtr<IImage>& icon) {
  auto drawable = SharedPtr<StandardSpriteDrawable>::adopt(new StandardSpriteDrawable);
  for (const LineSpec& line : lines) {
    Font font = defaultFont();
    if (line.bold) {
      font.style = Font::kBold;
    }
    auto* item = new SpriteItem(String(line.text), font, Brush::solid(0xFF000000u), line.icon ? icon.get() : nullptr,
                                line.flags);
    drawable->addLine(item);
    // The drawable holds its own reference from addLine on, so the one from new is given up here.
    // Without this each item would leak.
    item->release();
  }
  return drawable;
}

// The tops follow from the line height of 13 and the default spacing of 2: a second line starts at
// 15 and ends at 28, and with the margins the height is 34. A large icon put in front takes 32 + 2
// pixels, so the text starts at 34 + 2 = 36.
TEST(SpriteLayout, LinesStackBelowOrBesideAndALoneIconMovesToTheFront) {
  // Set on a line, this places the following line beside it: "A" ends at 6, so "B" starts at 8 in
  // the same row.
  constexpr uint32_t kRight = SpriteItem::kNextToTheRight;
  const LayoutCase cases[] = {
      {"one line", {{"Gearbay", false, false, 0}}, 0, {{0, 0, 42, 13}}, 48, 19},
      {"two lines with spacing",
       {{"Amp", false, false, 0}, {"Preset bank", false, false, 0}},
       0,
       {{0, 0, 18, 13}, {0, 15, 66, 28}},
       72,
       34},
      {"beside", {{"A", false, false, kRight}, {"B", false, false, 0}}, 0, {{0, 0, 6, 13}, {8, 0, 14, 13}}, 20, 19},
      {"the one icon becomes a large icon left of the text",
       {{"Amp", false, true, 0}},
       0,
       {{0, 0, 34, 32}, {36, 0, 54, 13}},
       60,
       38},
      {"a heading does not count against the icon",
       {{"Bank", true, false, 0}, {"Amp", false, true, 0}},
       0,
       {{0, 0, 34, 32}, {36, 0, 60, 13}, {36, 15, 54, 28}},
       66,
       38},
      {"two lines that are not headings keep their icons",
       {{"Amp", false, true, 0}, {"Cab", false, false, 0}},
       0,
       {{0, 0, 36, 16}, {0, 18, 18, 31}},
       42,
       37},
      {"two headings keep the icon where it is",
       {{"Bank", true, false, 0}, {"Set", true, false, 0}, {"Amp", false, true, 0}},
       0,
       {{0, 0, 24, 13}, {0, 15, 18, 28}, {0, 30, 36, 46}},
       42,
       52},
      {"large icon", {{"X", false, true, SpriteItem::kLargeIcon}, {"Y", false, false, 0}}, 0,
       {{0, 0, 40, 32}, {0, 34, 6, 47}}, 46, 53},
      {"the minimum width", {{"Amp", false, false, 0}}, 100, {{0, 0, 18, 13}}, 100, 19},
  };
  const SharedPtr<IImage> icon = smallImage();
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto drawable = drawableWith(c.lines, icon);
    // Has to be set before arrangeLines, which works out the width.
    drawable->minWidth = c.minWidth;
    ASSERT_TRUE(drawable->arrangeLines());
    // The number of lines can grow during the layout, since an icon moved to the front becomes a
    // line of its own. Stopping on a mismatch also keeps the index below within bounds.
    ASSERT_EQ(drawable->getLines().size(), c.bounds.size());
    size_t index = 0;
    for (const SharedPtr<SpriteItem>& item : drawable->getLines()) {
      // The index moves on before the checks, so the messages count lines from 1.
      const Rect& expected = c.bounds[index++];
      EXPECT_EQ(item->bounds.left, expected.left) << "line " << index;
      EXPECT_EQ(item->bounds.top, expected.top) << "line " << index;
      EXPECT_EQ(item->bounds.right, expected.right) << "line " << index;
      EXPECT_EQ(item->bounds.bottom, expected.bottom) << "line " << index;
    }
    EXPECT_EQ(drawable->width, c.width);
    EXPECT_EQ(drawable->height, c.height);
  }
}

TEST(SpriteLayout, TheMovedIconLeavesEveryLineAndNoLinesMeanNoImage) {
  const SharedPtr<IImage> icon = smallImage();
  auto drawable = drawableWith({{"Amp", false, true, 0}}, icon);
  ASSERT_TRUE(drawable->arrangeLines());
  const SpriteItem& front = *drawable->getLines().front();
  EXPECT_EQ(front.icon.get(), icon.get());
  EXPECT_TRUE(front.text.isEmpty());
  // Both flags are needed for the result: one gives the icon its 32 pixels, the other puts the
  // text beside it instead of below.
  EXPECT_EQ(front.flags, SpriteItem::kLargeIcon | SpriteItem::kNextToTheRight);
  // The text line has given its icon up, otherwise the image would appear twice.
  EXPECT_FALSE(drawable->getLines().back()->icon);

  auto empty = SharedPtr<StandardSpriteDrawable>::adopt(new StandardSpriteDrawable);
  EXPECT_FALSE(empty->arrangeLines());
  // Without lines not even the margins count, so the size is 0 and not 6.
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, 0);
}

// One style with an entry for each setting, at values that differ from the drawable's defaults,
// and one with nothing but a plain background colour. The margin of 5.7 is there to tell
// truncation (5) from rounding (6).
std::string themeWithSpriteStyles() {
  return std::string("<Theme name=\"sprites\">") + "<Image name=\"Logo\" data=\"" + ControlTesting::kPixelPng +
         "\"/>"
         "<Style name=\"Standard.Sprite\">"
         "<Font name=\"textfont\" face=\"Serif\" size=\"20\" style=\"1\"/>"
         "<Color name=\"textcolor\" value=\"#102030\"/>"
         "<Gradient name=\"backcolor\" start=\"#FFFFFF\" end=\"#808080\"/>"
         "<Metric name=\"margin\" value=\"5.7\"/>"
         "<Metric name=\"spacing\" value=\"4\"/>"
         "<Metric name=\"radius\" value=\"6\"/>"
         "<Metric name=\"minwidth\" value=\"80\"/>"
         "<Metric name=\"border\" value=\"1.5\"/>"
         "<Color name=\"bordercolor\" value=\"#FF0000\"/>"
         "<Image name=\"background\" image=\"Logo\"/>"
         "</Style>"
         "<Style name=\"Bare\"><Color name=\"backcolor\" value=\"#EEEEEE\"/></Style>"
         "</Theme>";
}

TEST(SpriteStyle, EveryEntryOfTheStyleAndTheDefaultsOfThoseMissing) {
  LoadedTheme theme(themeWithSpriteStyles());
  ASSERT_NE(theme.get(), nullptr);

  auto full = SharedPtr<StandardSpriteDrawable>::adopt(new StandardSpriteDrawable);
  Font font;
  Brush text;
  // The font and text brush come back through the last two arguments; the other settings land in
  // the drawable's own fields.
  full->applyStyle(theme.get()->getStyle("Standard.Sprite"), font, text);
  EXPECT_EQ(std::string(MutableCString::fromString(font.face, kEncodingUtf8).str()), "Serif");
  EXPECT_EQ(font.size, 20.0f);
  EXPECT_TRUE(font.isBold());
  EXPECT_EQ(text.kind, BrushRecord::kSolid);
  // A colour written with six digits comes out opaque, with 0xFF in the alpha byte.
  EXPECT_EQ(text.colour, 0xFF102030u);
  // A gradient can't be held as a plain colour, so the fill refers to a brush object, which is
  // asked for its gradient interface below.
  ASSERT_EQ(full->fill.kind, BrushRecord::kObject);
  IGradientBrush* gradient = nullptr;
  ASSERT_EQ(queryInterfaceOf(full->fill.object.get(), &gradient), kResultOk);
  EXPECT_EQ(gradient->getEndColor(), 0xFF808080u);
  // The successful query handed out a reference that has to be given back.
  gradient->release();
  EXPECT_EQ(full->margin, 5);  // metrics are truncated ...
  EXPECT_EQ(full->spacing, 4);
  EXPECT_EQ(full->radius, 6);
  EXPECT_EQ(full->minWidth, 80);
  EXPECT_EQ(full->borderWidth, 1.5f);  // ... except the border
  EXPECT_EQ(full->borderColor, 0xFFFF0000u);
  EXPECT_EQ(full->backgroundImage.get(), theme.get()->getImage("Logo"));

  // A style with one entry and a name the theme doesn't have lead to the same defaults, apart from
  // the fill. font and text still hold the values of the full style here, so the checks also show
  // that applyStyle resets them.
  for (const char* styleName : {"Bare", "NoSuchStyle"}) {
    SCOPED_TRACE(styleName);
    auto bare = SharedPtr<StandardSpriteDrawable>::adopt(new StandardSpriteDrawable);
    bare->applyStyle(theme.get()->getStyle(styleName), font, text);
    EXPECT_EQ(font.size, defaultFont().size);
    EXPECT_EQ(text.colour, 0xFF000000u);
    EXPECT_EQ(bare->fill.kind, BrushRecord::kSolid);
    EXPECT_EQ(bare->fill.colour, std::string(styleName) == "Bare" ? 0xFFEEEEEEu : 0xFFFFFFFFu);
    EXPECT_EQ(bare->margin, 3);
    EXPECT_EQ(bare->spacing, 2);
    EXPECT_EQ(bare->radius, 0);
    EXPECT_EQ(bare->borderWidth, 0.0f);
    EXPECT_EQ(bare->borderColor, 0xFF000000u);
    EXPECT_FALSE(bare->backgroundImage);
  }
}

// What a drawing recorded; the records' texts live in the recording.
struct Drawing {
  // Has to be kept as long as the records are read, because their text pointers lead into it.
  SharedPtr<IRecordingGraphics> graphics;
  std::vector<DrawRecord> records;
};

// Draws into a fresh recording that covers the given area and copies the records out by index, in
// drawing order.
Drawing drawn(StandardSpriteDrawable& drawable, const Rect& area) {
  Drawing drawing{SharedPtr<IRecordingGraphics>::adopt(QELCreateRecordingGraphics(area)), {}};
  drawable.draw(*drawing.graphics);
  drawing.records.resize(static_cast<size_t>(drawing.graphics->countRecords()));
  for (int i = 0; i < drawing.graphics->countRecords(); ++i) {
    drawing.graphics->getRecord(drawing.records[static_cast<size_t>(i)], i);
  }
  return drawing;
}

TEST(SpriteDrawing, TheBoxThenEachLineAtItsPlaceInsideTheMargin) {
  const SharedPtr<IImage> icon = smallImage();
  auto drawable = drawableWith({{"Amp", false, true, 0}, {"Cab", false, false, 0}}, icon);
  // The layout comes first because the area is made from its result: 42 by 37 for these two lines,
  // so {10, 20, 52, 57}.
  ASSERT_TRUE(drawable->arrangeLines());
  const Rect area{10, 20, 10 + drawable->width, 20 + drawable->height};
  EXPECT_EQ(drawable->getOpacity(), 0.8f);

  Drawing drawing = drawn(*drawable, area);
  const std::vector<DrawRecord>& records = drawing.records;  // follows every new drawing below
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].kind, DrawRecord::kFillRect);  // no radius, no border: one plain box
  EXPECT_EQ(records[0].rect.left, 10);
  EXPECT_EQ(records[0].rect.bottom, area.bottom);
  EXPECT_EQ(records[0].brush.colour, 0xFFFFFFFFu);
  EXPECT_EQ(records[1].kind, DrawRecord::kImage);  // the icon, then its text beside it
  // The area's left edge plus the margin, 10 + 3; the top is 20 + 3 likewise. The icon is 16 wide
  // and so ends at 29.
  EXPECT_EQ(records[1].rect.left, 13);
  EXPECT_EQ(records[1].rect.top, 23);
  EXPECT_EQ(records[1].rect.right, 29);
  EXPECT_EQ(records[1].width, 1.0f);
  EXPECT_EQ(records[2].kind, DrawRecord::kText);
  EXPECT_STREQ(records[2].text, "Amp");
  // Past the icon's 16 pixels and the spacing of 2.
  EXPECT_EQ(records[2].rect.left, 13 + 18);
  EXPECT_EQ(records[2].rect.top, 23);
  EXPECT_STREQ(records[3].text, "Cab");
  EXPECT_EQ(records[3].rect.left, 13);
  // The first row is as high as its icon, 16 and not 13, and the spacing adds 2.
  EXPECT_EQ(records[3].rect.top, 23 + 18);

  // Radius, border and background are read while drawing, so changing them needs no new layout and
  // the area stays valid.
  drawable->radius = 4;
  drawable->borderWidth = 1.5f;
  drawable->borderColor = 0xFF00FF00u;
  drawing = drawn(*drawable, area);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].kind, DrawRecord::kFillRoundRect);
  EXPECT_EQ(records[0].radius, 4);
  // The frame follows the fill, so the border lies on top of the box.
  EXPECT_EQ(records[1].kind, DrawRecord::kFrameRoundRect);
  EXPECT_EQ(records[1].colour, 0xFF00FF00u);
  EXPECT_EQ(records[1].width, 1.5f);

  drawable->radius = 0;
  drawing = drawn(*drawable, area);
  EXPECT_EQ(records[0].kind, DrawRecord::kFillRect);
  EXPECT_EQ(records[1].kind, DrawRecord::kFrameRect);

  drawable->backgroundImage = icon;  // the image takes the place of the box
  drawing = drawn(*drawable, area);
  // Background, icon and two texts: the border is gone along with the box, although borderWidth is
  // still 1.5.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].kind, DrawRecord::kImage);
  EXPECT_EQ(records[0].image, icon.get());
  EXPECT_EQ(records[0].rect.right, area.right);
  EXPECT_EQ(records[1].kind, DrawRecord::kImage);
}

}  // namespace
}  // namespace QEL
