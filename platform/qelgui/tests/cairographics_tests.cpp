// The graphics views draw through on a display, drawn into a Cairo image
// surface and read back pixel by pixel: fills and frames cover the pixels
// they name and no others, nothing leaves the graphics' area, images keep
// their colour through Cairo's premultiplied pixels, and text is measured
// and drawn through Pango as plain text.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <cstdint>
#include <cstring>

#include "qel/graphics.h"
#include "qel/presenter.h"
#include "qel/refcountedobject.h"
#include "testsupport/held.h"

using TestSupport::Held;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// A transparent image surface and a context on it.
class Surface {
 public:
  Surface(int width, int height)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), context_(cairo_create(surface_)) {}
  ~Surface() {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  Held<QEL::IGraphics> graphics(const QEL::Rect& area) {
    return Held<QEL::IGraphics>(QELCreateCairoGraphics(context_, area));
  }
  // Cairo's pixel: premultiplied 0xAARRGGBB.
  uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface_))[x];
  }
  // Whether any pixel in the rectangle is not transparent.
  bool inked(const QEL::Rect& rect) {
    for (int y = rect.top; y < rect.bottom; ++y) {
      for (int x = rect.left; x < rect.right; ++x) {
        if ((pixel(x, y) >> 24) != 0) {
          return true;
        }
      }
    }
    return false;
  }
  cairo_t* context() const { return context_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* context_;
};

QEL::BrushRecord solid(uint32_t colour) {
  QEL::BrushRecord brush;
  brush.colour = colour;
  return brush;
}

TEST(CairoGraphics, AFillCoversItsRectangleAndNothingElse) {
  Surface surface(20, 20);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 20, 20});
  ASSERT_NE(graphics.get(), nullptr);
  graphics->fillRect(QEL::Rect{5, 5, 15, 10}, solid(kRed));

  struct Case {
    int x, y;
    uint32_t expected;
  };
  const Case cases[] = {{5, 5, kRed}, {14, 9, kRed}, {15, 9, 0}, {14, 10, 0}, {4, 5, 0}, {5, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(surface.pixel(c.x, c.y), c.expected) << c.x << "," << c.y;
  }
}

TEST(CairoGraphics, NothingIsDrawnOutsideTheAreaAndTheContextIsGivenBack) {
  Surface surface(20, 20);
  {
    auto graphics = surface.graphics(QEL::Rect{0, 0, 10, 10});
    QEL::Rect area;
    graphics->getRect(area);
    EXPECT_EQ(area.right, 10);
    graphics->fillRect(QEL::Rect{0, 0, 20, 20}, solid(kRed));
    graphics->drawText("Outside", QEL::Point{12, 12}, QEL::FontRecord{"Sans", 10, 0}, solid(kRed));
  }
  EXPECT_EQ(surface.pixel(9, 9), kRed);
  EXPECT_FALSE(surface.inked(QEL::Rect{10, 0, 20, 20}));
  EXPECT_FALSE(surface.inked(QEL::Rect{0, 10, 10, 20}));

  // Once the graphics has gone, the context draws everywhere again.
  auto next = surface.graphics(QEL::Rect{0, 0, 20, 20});
  next->fillRect(QEL::Rect{15, 15, 20, 20}, solid(kBlue));
  EXPECT_EQ(surface.pixel(19, 19), kBlue);
}

TEST(CairoGraphics, FramesLieInsideTheirRectangleAndRoundCornersStayClear) {
  Surface surface(40, 20);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 40, 20});
  graphics->drawRect(QEL::Rect{2, 2, 12, 12}, kBlue, 2);
  EXPECT_EQ(surface.pixel(2, 2), kBlue);
  EXPECT_EQ(surface.pixel(11, 11), kBlue);
  EXPECT_EQ(surface.pixel(3, 6), kBlue);
  EXPECT_EQ(surface.pixel(6, 6), 0u);
  EXPECT_EQ(surface.pixel(12, 12), 0u);
  EXPECT_EQ(surface.pixel(1, 1), 0u);

  graphics->fillRoundRect(QEL::Rect{20, 0, 40, 20}, 8, solid(kRed));
  EXPECT_EQ(surface.pixel(20, 0), 0u) << "the corner is cut off";
  EXPECT_EQ(surface.pixel(30, 10), kRed);
  EXPECT_EQ(surface.pixel(30, 0), kRed);
}

class Gradient final : public QEL::RefCountedObject<QEL::IGradientBrush> {
 public:
  uint32_t getStartColor() const override { return kRed; }
  uint32_t getEndColor() const override { return kBlue; }
};

// Views hand on rectangles from layouts and scroll offsets: one that spans
// the whole coordinate range still covers what it spans, and none, however
// far out, makes the graphics misbehave.
TEST(CairoGraphics, RectanglesAcrossTheWholeCoordinateRangeCoverWhatTheySpan) {
  constexpr int32_t kLow = INT32_MIN;
  constexpr int32_t kHigh = INT32_MAX;
  Surface surface(20, 20);
  {
    // An area as large as a view may claim.
    auto graphics = surface.graphics(QEL::Rect{kLow, kLow, kHigh, kHigh});
    ASSERT_NE(graphics.get(), nullptr);
    graphics->fillRect(QEL::Rect{0, 0, 10, 20}, solid(kRed));
  }
  EXPECT_EQ(surface.pixel(5, 5), kRed);

  auto graphics = surface.graphics(QEL::Rect{0, 0, 20, 20});
  graphics->fillRect(QEL::Rect{10, kLow, kHigh, kHigh}, solid(kBlue));
  EXPECT_EQ(surface.pixel(15, 5), kBlue);
  EXPECT_EQ(surface.pixel(5, 5), kRed);

  Held<Gradient> gradient(new Gradient);
  QEL::BrushRecord brush;
  brush.kind = QEL::BrushRecord::kObject;
  brush.brush = gradient.get();
  const QEL::FontRecord font{"Sans", 10, 0};
  // A frame around everything lies far off the screen.
  graphics->drawRect(QEL::Rect{kLow, kLow, kHigh, kHigh}, kRed, 3);
  const QEL::Rect far[] = {{kHigh - 1, kHigh - 1, kHigh, kHigh}, {kLow, 0, kLow + 1, 1}, {kLow, kLow, kLow + 9, kHigh}};
  for (const QEL::Rect& rect : far) {
    SCOPED_TRACE(testing::Message() << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom);
    graphics->drawRect(rect, kRed, 3);
    graphics->drawRoundRect(rect, kHigh, kRed, 1e30f);
    graphics->fillRoundRect(rect, kLow, brush);
    graphics->drawText("Far", QEL::Point{rect.right, rect.bottom}, font, brush);
  }
  EXPECT_EQ(surface.pixel(15, 5), kBlue) << "a frame far away leaves what is on screen alone";
}

TEST(CairoGraphics, AGradientBrushRunsFromTopToBottomOfTheFilledRectangle) {
  Surface surface(10, 110);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 10, 110});
  Held<Gradient> gradient(new Gradient);
  QEL::BrushRecord brush;
  brush.kind = QEL::BrushRecord::kObject;
  brush.brush = gradient.get();
  graphics->fillRect(QEL::Rect{0, 10, 10, 110}, brush);
  EXPECT_EQ(surface.pixel(5, 9), 0u);
  EXPECT_GE((surface.pixel(5, 10) >> 16) & 0xFF, 0xF0u);  // red at the top
  EXPECT_GE(surface.pixel(5, 109) & 0xFF, 0xF0u);         // blue at the bottom
}

class OnePixel final : public QEL::RefCountedObject<QEL::IImage> {
 public:
  explicit OnePixel(uint32_t colour) : pixel_(colour) {}
  int getWidth() const override { return 1; }
  int getHeight() const override { return 1; }
  uint32_t* getPixels() override { return &pixel_; }

 private:
  uint32_t pixel_;
};

TEST(CairoGraphics, ImagesAreScaledToTheTargetAndKeepTheirColourWhenTranslucent) {
  Surface surface(10, 10);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 10, 10});
  Held<OnePixel> image(new OnePixel(0x80FF0000u));  // half-transparent red, not premultiplied
  graphics->drawImage(*image, QEL::Rect{2, 2, 6, 6}, 1.0f);
  const uint32_t drawn = surface.pixel(5, 5);
  EXPECT_NEAR(static_cast<int>(drawn >> 24), 0x80, 1);
  EXPECT_NEAR(static_cast<int>((drawn >> 16) & 0xFF), 0x80, 1) << "red premultiplied by its alpha";
  EXPECT_EQ(drawn & 0xFFFF, 0u);
  EXPECT_EQ(surface.pixel(6, 6), 0u);
  EXPECT_EQ(surface.pixel(1, 1), 0u);

  graphics->drawImage(*image, QEL::Rect{6, 6, 6, 9}, 1.0f);  // empty target
  EXPECT_EQ(surface.pixel(6, 7), 0u);
}

QEL::Rect bounds(QEL::IGraphics& graphics, const char* text, const QEL::FontRecord& font) {
  QEL::ITextMetrics* metrics = nullptr;
  EXPECT_EQ(graphics.queryInterface(QEL::ITextMetrics::iid, reinterpret_cast<void**>(&metrics)), QEL::kResultOk);
  QEL::Rect result{-1, -1, -1, -1};
  if (metrics != nullptr) {
    EXPECT_TRUE(metrics->getTextBounds(result, text, font));
    metrics->release();
  }
  return result;
}

TEST(CairoGraphics, TextIsMeasuredAndDrawnAsPlainTextNeverAsMarkup) {
  Surface surface(200, 40);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 200, 40});
  const QEL::FontRecord font{"Sans", 12, 0};

  const QEL::Rect letter = bounds(*graphics, "A", font);
  EXPECT_EQ(letter.left, 0);
  EXPECT_EQ(letter.top, 0);
  EXPECT_GT(letter.width(), 0);
  EXPECT_GT(letter.height(), 0);
  const QEL::Rect tagged = bounds(*graphics, "<b>A</b>", font);
  EXPECT_GT(tagged.width(), 4 * letter.width()) << "the tags are shown, not obeyed";
  EXPECT_EQ(bounds(*graphics, "", font).width(), 0);

  graphics->drawText("<", QEL::Point{100, 10}, font, solid(kBlue));
  EXPECT_TRUE(surface.inked(QEL::Rect{100, 10, 100 + letter.width() + 2, 10 + letter.height()}));
  EXPECT_FALSE(surface.inked(QEL::Rect{0, 0, 99, 40}));
  // A text that is not valid markup is drawn all the same.
  graphics->drawText("v1.2 <beta & \"rc\"", QEL::Point{0, 10}, font, solid(kBlue));
  EXPECT_TRUE(surface.inked(QEL::Rect{0, 10, 90, 40}));
}

// Pango's complaints, counted; everything else goes where GLib sends it.
int pangoWarnings = 0;
GLogWriterOutput countPangoWarnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0 &&
        std::strcmp(static_cast<const char*>(fields[i].value), "Pango") == 0 &&
        (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) != 0) {
      ++pangoWarnings;
      return G_LOG_WRITER_HANDLED;
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

// GLib takes a writer once per process.
void countPangoWarningsFromNowOn() {
  static const bool installed = (g_log_set_writer_func(countPangoWarnings, nullptr, nullptr), true);
  (void)installed;
  pangoWarnings = 0;
}

// A device may report a name that is no UTF-8: it is measured and drawn
// with replacement characters, and Pango is never handed the bad bytes.
TEST(CairoGraphics, TextThatIsNoUtf8IsShownWithoutComplaint) {
  countPangoWarningsFromNowOn();
  Surface surface(200, 40);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 200, 40});
  const QEL::FontRecord font{"Sans", 12, 0};
  const char* const damaged = "Amp\xff\xfe name";
  EXPECT_GT(bounds(*graphics, damaged, font).width(), bounds(*graphics, "Amp name", font).width());
  graphics->drawText(damaged, QEL::Point{0, 0}, font, solid(kBlue));
  EXPECT_TRUE(surface.inked(QEL::Rect{0, 0, 200, 40}));
  EXPECT_EQ(pangoWarnings, 0);
}

// Font sizes come from themes, and a theme may come in a package from
// anywhere: a size that no font can take is drawn at one that it can, with
// no complaint from Pango and text that still takes room.
TEST(CairoGraphics, FontSizesThatNoFontTakesAreHeldToOnesThatDraw) {
  countPangoWarningsFromNowOn();
  Surface surface(40, 40);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 40, 40});
  for (const float size : {1e6f, 1e9f, 1e30f, std::numeric_limits<float>::infinity(), -5.0f}) {
    SCOPED_TRACE(size);
    const QEL::FontRecord font{"Sans", size, 0};
    graphics->drawText("Wg", QEL::Point{0, 0}, font, solid(kBlue));
    EXPECT_GT(bounds(*graphics, "Wg", font).height(), 0);
    EXPECT_EQ(pangoWarnings, 0);
  }
}

TEST(CairoGraphics, ADrawEventCarriesTheGraphicsToDrawThrough) {
  Surface surface(4, 4);
  auto graphics = surface.graphics(QEL::Rect{0, 0, 4, 4});
  QEL::ViewEvent draw = QEL::makeDrawEvent(*graphics);
  EXPECT_EQ(QEL::getDrawGraphics(draw.header), graphics.get());
  QEL::ViewEvent shown;
  shown.header.subtype = QEL::ViewEventType::kShown;
  shown.value = draw.value;
  EXPECT_EQ(QEL::getDrawGraphics(shown.header), nullptr);
  EXPECT_EQ(QELCreateCairoGraphics(nullptr, QEL::Rect{0, 0, 4, 4}), nullptr);
}

// A presenter on a display: it shows nothing itself here, but answers with
// Pango's text metrics.
class MeasuringPresenter final : public QEL::IPresenter {
 public:
  MeasuringPresenter() : metrics_(QELCreateTextMetrics()) {}
  QEL::tresult queryInterface(const QEL::UID& requested, void** obj) override {
    if (requested == QEL::ITextMetrics::iid && metrics_.get() != nullptr) {
      metrics_->retain();
      *obj = metrics_.get();
      return QEL::kResultOk;
    }
    if (requested == QEL::IPresenter::iid || requested == QEL::kIUnknownUID) {
      *obj = static_cast<QEL::IPresenter*>(this);
      return QEL::kResultOk;
    }
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  int run(const QEL::PresenterRequest&) override { return 0; }
  void begin(const QEL::PresenterRequest&, QEL::IPresenterReply*) override {}
  bool perform(const QEL::PresenterRequest&) override { return false; }
  bool offerCommand(QEL::ICommandHandler*, const QEL::CommandMsg&) override { return false; }
  bool mayClose() override { return true; }
  bool chooseFile(const QEL::PresenterRequest&, char*, int) override { return false; }

 private:
  Held<QEL::ITextMetrics> metrics_;
};

int widthOf(const char* text) {
  QEL::Rect bounds;
  EXPECT_TRUE(QELGetGraphicsHelper()->getTextBounds(bounds, text, QEL::FontRecord{"Sans", 10, 0}));
  return bounds.width();
}

int heightIn(int width, const char* text, int32_t options) {
  QEL::Rect rect{0, 0, width, 0};
  EXPECT_TRUE(QELGetGraphicsHelper()->measureText(rect, text, QEL::FontRecord{"Sans", 10, 0}, options, 1));
  return rect.height();
}

// Views lay out their text through the graphics helper: on a display it
// must measure the glyphs it will draw, without one the fixed proportions.
TEST(CairoGraphics, TheHelperMeasuresTheGlyphsWhileAPresenterOnADisplayIsInForce) {
  EXPECT_EQ(widthOf("iiiiiiii"), widthOf("WWWWWWWW"));  // fixed proportions
  MeasuringPresenter presenter;
  QELSetPresenter(&presenter);
  EXPECT_LT(widthOf("iiiiiiii"), widthOf("WWWWWWWW"));
  EXPECT_GT(widthOf("i"), 0);
  const char* const words = "Firmware 2.1 is ready for the amplifier";
  const int oneLine = heightIn(1000, words, QEL::IGraphicsHelper::kWrapWords);
  EXPECT_GT(oneLine, 0);
  EXPECT_GT(heightIn(60, words, QEL::IGraphicsHelper::kWrapWords), 2 * oneLine);
  EXPECT_EQ(heightIn(60, words, 0), oneLine) << "nothing wraps unless asked";
  EXPECT_EQ(heightIn(1000, "a\nb", 0), oneLine);
  EXPECT_GT(heightIn(1000, "a\nb", QEL::IGraphicsHelper::kKeepLineBreaks), oneLine);
  QELSetPresenter(nullptr);
  EXPECT_EQ(widthOf("iiiiiiii"), widthOf("WWWWWWWW"));
}

}  // namespace

