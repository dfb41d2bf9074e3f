// Measuring text without a display, and the text view that keeps where it
// lies and which parameter it shows.
#include <gtest/gtest.h>

#include "qel/graphics.h"
#include "qel/plugins.h"
#include "qel/refcountedobject.h"
#include "qel/textview.h"

namespace QEL {
namespace {

constexpr int32_t kWrapAndBreaks = IGraphicsHelper::kWrapWords | IGraphicsHelper::kKeepLineBreaks;

// The bottom edge for a rectangle 60 wide (ten 10-point characters of 6)
// starting at top 5; a 10-point line is 13 high.
int32_t bottomFor(const char* text, int32_t options, int32_t minimumLines, float size = 10) {
  Rect rect{0, 5, 60, 0};
  const FontRecord font{"Sans", size, 0};
  EXPECT_TRUE(QELGetGraphicsHelper()->measureText(rect, text, font, options, minimumLines));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 5);
  EXPECT_EQ(rect.right, 60);
  return rect.bottom;
}

TEST(MeasureText, LinesOfTheWidthTimesTheLineHeight) {
  struct Case {
    const char* name;
    const char* text;
    int32_t options;
    int32_t minimumLines;
    int lines;
  };
  const Case cases[] = {
      {"fits one line", "Be nice.", kWrapAndBreaks, 1, 1},
      {"exactly the width", "0123456789", kWrapAndBreaks, 1, 1},
      {"wraps between words", "Be nice to everyone", kWrapAndBreaks, 1, 2},
      {"a long word is cut", "abcdefghijklmnopqrstuvw", kWrapAndBreaks, 1, 3},
      {"line feeds end lines", "one\ntwo\n", kWrapAndBreaks, 1, 3},
      {"line feeds as blanks", "one\ntwo", IGraphicsHelper::kWrapWords, 1, 1},
      {"no wrap: one long line", "Be nice to everyone, always", IGraphicsHelper::kKeepLineBreaks, 1, 1},
      {"empty text still takes its lines", "", kWrapAndBreaks, 1, 1},
      {"at least the minimum", "Be nice.", kWrapAndBreaks, 4, 4},
      {"characters, not bytes", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       kWrapAndBreaks, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bottomFor(c.text, c.options, c.minimumLines), 5 + 13 * c.lines);
  }
}

TEST(MeasureText, TheFontSizeScalesWidthAndHeight) {
  // 20 points: characters of 12, so five to the line, lines of 25:
  // "Be", "nice", "to", "every", "one".
  EXPECT_EQ(bottomFor("Be nice to everyone", kWrapAndBreaks, 1, 20), 5 + 25 * 5);
  // A record without a size measures like the default font.
  FontRecord fallback;
  QELGetGraphicsHelper()->getDefaultFont(fallback);
  EXPECT_STREQ(fallback.face, "Sans");
  EXPECT_EQ(bottomFor("Be nice.", kWrapAndBreaks, 1, 0), 5 + 13);
  EXPECT_EQ(bottomFor("Be nice.", kWrapAndBreaks, 1, fallback.size), 5 + 13);
  // Sizes beyond reason stay in range.
  EXPECT_GT(bottomFor("Be nice.", kWrapAndBreaks, 1, 1e30f), 5);
}

TEST(MeasureText, NoTextLeavesTheRectangle) {
  Rect rect{1, 2, 3, 4};
  EXPECT_FALSE(QELGetGraphicsHelper()->measureText(rect, nullptr, FontRecord{}, kWrapAndBreaks, 1));
  EXPECT_EQ(rect.bottom, 4);
}

class Counted final : public RefCountedObject<IUnknown> {
 public:
  uint32_t count() {
    retain();
    return release();
  }
};

TEST(TextView, MadeByThePlugInManagerKeepsItsPlaceStyleAndParameter) {
  void* made = nullptr;
  ASSERT_EQ(QELGetPlugInManager()->createInstance(kTextViewClass, ITextView::iid, &made), kResultOk);
  auto* view = static_cast<ITextView*>(made);
  Rect bounds;
  view->getBounds(bounds);
  EXPECT_EQ(bounds.bottom, 0);

  view->initialize(Rect{0, 0, 300, 150}, ITextView::kMultiLine, ITextView::kReadOnly);
  view->getBounds(bounds);
  EXPECT_EQ(bounds.right, 300);
  EXPECT_EQ(bounds.bottom, 150);
  EXPECT_EQ(view->getStyle(), 8);
  EXPECT_EQ(view->getOptions(), 1);

  IParameterView* bound = nullptr;
  ASSERT_EQ(view->queryInterface(IParameterView::iid, reinterpret_cast<void**>(&bound)), kResultOk);
  auto* parameter = new Counted;
  bound->setParameter(parameter);
  EXPECT_EQ(bound->getParameter(), parameter);
  EXPECT_EQ(parameter->count(), 2u);  // the view holds it
  bound->release();
  view->release();
  EXPECT_EQ(parameter->count(), 1u);  // and lets it go with itself
  parameter->release();
}

}  // namespace
}  // namespace QEL
