#include "visualstyle.h"

#include <cmath>
#include <cstdlib>

#include "qel/graphics.h"
#include "xmldocument.h"

namespace QEL {

namespace {

bool readNumber(double& value, const std::string& text) {
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(read)) {
    return false;
  }
  value = read;
  return true;
}

}  // namespace

VisualStyle::VisualStyle(const XmlElement& element) : name_(element.attribute("name")) {
  for (const auto& entry : element.children) {
    const std::string& name = entry->attribute("name");
    if (name.empty()) {
      continue;
    }
    if (entry->name == "Color") {
      uint32_t colour = 0;
      if (QELGetGraphicsHelper()->parseColor(colour, entry->attribute("value").c_str())) {
        colours_[name] = colour;
      }
    } else if (entry->name == "Metric") {
      double value = 0;
      if (readNumber(value, entry->attribute("value"))) {
        metrics_[name] = value;
      }
    } else if (entry->name == "Font") {
      double size = 0;
      double style = 0;
      readNumber(size, entry->attribute("size"));
      readNumber(style, entry->attribute("style"));
      fonts_[name] = Font{entry->attribute("face"), static_cast<float>(size), static_cast<int32_t>(style)};
    }
  }
}

bool VisualStyle::getColor(uint32_t& colour, const char* name) const {
  const auto found = colours_.find(name != nullptr ? name : "");
  if (found == colours_.end()) {
    return false;
  }
  colour = found->second;
  return true;
}

bool VisualStyle::getMetric(double& value, const char* name) const {
  const auto found = metrics_.find(name != nullptr ? name : "");
  if (found == metrics_.end()) {
    return false;
  }
  value = found->second;
  return true;
}

bool VisualStyle::getFont(FontRecord& font, const char* name) const {
  const auto found = fonts_.find(name != nullptr ? name : "");
  if (found == fonts_.end()) {
    return false;
  }
  font.face = found->second.face.c_str();
  font.size = found->second.size;
  font.style = found->second.style;
  return true;
}

}  // namespace QEL
