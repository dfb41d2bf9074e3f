/*
 * Fills one map per kind of entry (colours, metrics, fonts, gradients, images) from the children
 * of a style element, then answers look-ups by name. The maps are filled in the constructor alone;
 * the getters only search them, and a failed look-up returns false or null without touching the
 * caller's output. Numbers and colours are checked on the way in, so the getters need no checks of
 * their own. Gradients are held as counted objects, while images are kept as names and resolved
 * through the theme.
 */
#include "visualstyle.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "qel/graphics.h"
#include "qel/refcountedobject.h"
#include "theme.h"
#include "xmldocument.h"

namespace QEL {

class GradientBrush final : public RefCountedObject<IGradientBrush> {
 public:
  GradientBrush(uint32_t start, uint32_t end) : start_(start), end_(end) {}

  uint32_t getStartColor() const override { return start_; }
  uint32_t getEndColor() const override { return end_; }

 private:
  // Private, so code outside the class cannot delete a brush or put one on the stack; its life
  // ends through release().
  ~GradientBrush() override = default;

  uint32_t start_;
  uint32_t end_;
};

namespace {

bool readNumber(double& value, const std::string& text) {
  // strtod converts nothing here yet leaves end at the terminator, so without this test an empty
  // text would pass as 0.
  if (text.empty()) {
    return false;
  }
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  // The whole text has to be the number: "12px" stops at the p and is refused, and so are "inf"
  // and "nan".
  if (end == nullptr || *end != '\0' || !std::isfinite(read)) {
    return false;
  }
  value = read;
  return true;
}

// A font size a float holds; anything else reads as no size.
float fontSize(const std::string& text) {
  double value = 0;
  // The range is tested before the cast, because converting a double that a float cannot hold is
  // undefined; "1e39" gives 0.
  if (!readNumber(value, text) || std::fabs(value) > std::numeric_limits<float>::max()) {
    return 0;
  }
  return static_cast<float>(value);
}

// Style bits are a whole number of 32 bits; a fraction or a number beyond
// them has no meaning (and its conversion would be undefined).
int32_t fontStyle(const std::string& text) {
  double value = 0;
  // "3" gives 3, "1.5" fails the trunc test and "4294967295" the upper limit, so both give 0. A
  // double holds both 32-bit limits exactly.
  if (!readNumber(value, text) || value != std::trunc(value) ||
      value < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      value > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

VisualStyle::VisualStyle(const XmlElement& element, Theme& theme) : name_(element.attribute("name")), theme_(theme) {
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
      fonts_[name] = Font{entry->attribute("face"), fontSize(entry->attribute("size")),
                          fontStyle(entry->attribute("style"))};
    } else if (entry->name == "Gradient") {
      uint32_t start = 0;
      uint32_t end = 0;
      IGraphicsHelper* helper = QELGetGraphicsHelper();
      // The first gradient of a name wins, while for the other kinds a later readable entry
      // replaces the earlier one. The count is checked before new, since emplace would not take a
      // second brush and nothing would own it.
      if (helper->parseColor(start, entry->attribute("start").c_str()) &&
          helper->parseColor(end, entry->attribute("end").c_str()) && brushes_.count(name) == 0) {
        brushes_.emplace(name, new GradientBrush(start, end));
      }
    } else if (entry->name == "Image" && !entry->attribute("image").empty()) {
      images_[name] = entry->attribute("image");
    }
  }
}

VisualStyle::~VisualStyle() {
  for (auto& [name, brush] : brushes_) {
    // Gives back the reference the map has held since the brush was created.
    brush->release();
  }
}

IUnknown* VisualStyle::getBrush(const char* name) const {
  // A null name is replaced first, because a std::string key cannot be built from a null pointer.
  const auto found = brushes_.find(name != nullptr ? name : "");
  // No reference is added for the caller, who must retain the brush to keep it beyond the style's
  // life.
  return found != brushes_.end() ? static_cast<IGradientBrush*>(found->second) : nullptr;
}

IImage* VisualStyle::getImage(const char* name) const {
  const auto found = images_.find(name != nullptr ? name : "");
  return found != images_.end() ? theme_.getImage(found->second.c_str()) : nullptr;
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
  // Points into the style's own string, so the face is valid only while the style lives.
  font.face = found->second.face.c_str();
  font.size = found->second.size;
  font.style = found->second.style;
  return true;
}

}  // namespace QEL
