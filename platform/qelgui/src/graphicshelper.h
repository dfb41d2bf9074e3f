// Colour text in the "#RRGGBB" / "#RRGGBBAA" form used by skins and
// settings, images, the default font and the measuring of text.
#pragma once

#include "qel/graphics.h"

namespace QEL {

class GraphicsHelper final : public IGraphicsHelper {
 public:
  static constexpr int kWithAlpha = 1;
  // The headless text metrics, those of an average sans-serif face: a
  // character's advance and a line's height for every point of the font's
  // size, each rounded up.
  static constexpr double kAdvancePerPoint = 0.6;
  static constexpr double kLineHeightPerPoint = 1.25;
  static constexpr float kDefaultSize = 10.0f;
  // Far beyond any real font; keeps the arithmetic in range for any record.
  static constexpr double kLargestSize = 4096.0;

  static GraphicsHelper& instance();

  tresult queryInterface(const UID& iid, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool parseColor(uint32_t& colour, const char* text) override;
  bool colorToText(uint32_t colour, char* buffer, int size, int flags) override;
  void getDefaultFont(FontRecord& font) override;
  bool measureText(Rect& rect, const char* text, const FontRecord& font, int32_t options,
                   int32_t minimumLines) override;
  IImage* loadImageFile(const IUrlBase& url) override;
  bool getTextBounds(Rect& bounds, const char* text, const FontRecord& font) override;
  IImage* loadImage(IByteStream& stream, const FileTypeRecord& type) override;
  bool saveImage(IByteStream& stream, IImage& image, const FileTypeRecord& type, IUnknown* options) override;
  IImage* createBitmap(int width, int height, int format, float scale) override;
  IGraphicsPort* createGraphicsPort(IImage& bitmap) override;
  IImage* createMultiResolutionImage(IImage* const* images, const float* scaleFactors, int count) override;

 private:
  GraphicsHelper() = default;
  ~GraphicsHelper() = default;
};

}  // namespace QEL
