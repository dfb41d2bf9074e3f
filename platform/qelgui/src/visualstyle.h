// A visual style read from a theme's <Style> element.
#pragma once

#include <map>
#include <string>

#include "qel/refcountedobject.h"
#include "qel/theme.h"

namespace QEL {

struct XmlElement;

class VisualStyle final : public RefCountedObject<IVisualStyle> {
 public:
  // Entries that cannot be read (a colour that is no colour) are left out.
  explicit VisualStyle(const XmlElement& element);

  const char* getName() const override { return name_.c_str(); }
  bool getColor(uint32_t& colour, const char* name) const override;
  bool getMetric(double& value, const char* name) const override;
  bool getFont(FontRecord& font, const char* name) const override;

 private:
  struct Font {
    std::string face;
    float size;
    int32_t style;
  };
  ~VisualStyle() override = default;

  std::string name_;
  std::map<std::string, uint32_t> colours_;
  std::map<std::string, double> metrics_;
  std::map<std::string, Font> fonts_;
};

}  // namespace QEL
