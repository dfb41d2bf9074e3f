// A visual style read from a theme's <Style> element.
#pragma once

#include <map>
#include <string>

#include "qel/refcountedobject.h"
#include "qel/theme.h"

namespace QEL {

struct XmlElement;
class Theme;
class GradientBrush;

class VisualStyle final : public RefCountedObject<IVisualStyle> {
 public:
  // Entries that cannot be read (a colour that is no colour) are left out.
  // theme: the theme that holds the style (it outlives it) and the images
  // that <Image> entries name.
  VisualStyle(const XmlElement& element, Theme& theme);

  const char* getName() const override { return name_.c_str(); }
  bool getColor(uint32_t& colour, const char* name) const override;
  bool getMetric(double& value, const char* name) const override;
  bool getFont(FontRecord& font, const char* name) const override;
  IUnknown* getBrush(const char* name) const override;
  IImage* getImage(const char* name) const override;

 private:
  struct Font {
    std::string face;
    float size;
    int32_t style;
  };
  ~VisualStyle() override;

  std::string name_;
  std::map<std::string, uint32_t> colours_;
  std::map<std::string, double> metrics_;
  std::map<std::string, Font> fonts_;
  std::map<std::string, GradientBrush*> brushes_;
  std::map<std::string, std::string> images_;  // entry name -> the theme's image name
  Theme& theme_;
};

}  // namespace QEL
