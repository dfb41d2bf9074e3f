/*
 * Describes a plug-in category by category, sub-category and title, and finds its icon in the
 * current theme. The icon lookup builds a text key and goes from the specific to the general.
 * Comparison and display text use the three fields differently.
 */
#include "app/plugins/plugincategory.h"

#include "app/plugins/plugintheme.h"
#include "foundation/text/mutablecstring.h"

namespace QEL {

// Not registered: a category cannot be made by name.
::QEL::MetaClass PlugInCategory::metaClass(&Object::metaClass, []() -> Object* { return new PlugInCategory; },
                                           "PlugInCategory");

PlugInCategory::PlugInCategory(const String& categoryText, const String& subCategoryText, const String& titleText)
    : category(categoryText), subCategory(subCategoryText), title(titleText) {}

PlugInCategory::PlugInCategory(const PlugInCategory& other)
    : Object(other), category(other.category), subCategory(other.subCategory), title(other.title) {}

IImage* PlugInCategory::getCategoryIcon() const {
  if (category.isEmpty()) {
    return nullptr;
  }
  PlugInThemes themes;
  if (themes.current == nullptr) {
    return nullptr;
  }
  MutableCString base("ClassIcon:");
  base.appendString(category, kEncodingAscii);
  // For category "Fx" and sub-category "Delay/Tape" the first key is "ClassIcon:Fx:Delay".
  if (!subCategory.isEmpty()) {
    // Only the top level of a sub-category path has an icon of its own.
    String segment = subCategory;
    const char16_t* characters = subCategory.characters();
    for (int i = 0; i < subCategory.length(); ++i) {
      if (characters[i] == u'/') {
        subCategory.substring(segment, 0, i);
        break;
      }
    }
    MutableCString withSegment(base);
    withSegment.append(":");
    withSegment.appendString(segment, kEncodingAscii);
    if (IImage* image = themes.findImage(withSegment.str())) {
      return image;
    }
  }
  // Reached without a sub-category or when its key has no image, so the category icon,
  // "ClassIcon:Fx", is the fallback.
  return themes.findImage(base.str());
}

bool PlugInCategory::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    const auto& that = static_cast<const PlugInCategory&>(other);
    // The title is left out, so two categories that differ only in title are equal.
    return category == that.category && subCategory == that.subCategory;
  }
  return &other == this;
}

bool PlugInCategory::toString(String& text) const {
  // The most specific text that is not empty wins, replacing whatever the output held.
  if (!title.isEmpty()) {
    text = title;
  } else if (!subCategory.isEmpty()) {
    text = subCategory;
  } else {
    text = category;
  }
  return true;
}

}  // namespace QEL
