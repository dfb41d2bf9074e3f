// PlugInCategory: a category (and sub-category) of plug-in classes with its
// icon in the theme.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class IImage;

class PlugInCategory : public Object {
  QEL_DECLARE_CLASS(PlugInCategory)
 public:
  PlugInCategory() = default;
  // Shares the three texts.
  PlugInCategory(const String& category, const String& subCategory, const String& title);
  PlugInCategory(const PlugInCategory& other);
  // Public so that callers can keep one as a local object.
  ~PlugInCategory() override = default;

  const String& getCategory() const { return category; }
  const String& getSubCategory() const { return subCategory; }
  const String& getTitle() const { return title; }

  // "ClassIcon:<category>:<first sub-category segment>", else
  // "ClassIcon:<category>", in the current theme and then the application's
  // theme. Not retained for the caller; null for an empty category.
  IImage* getCategoryIcon() const;

  Object* clone() const override { return new PlugInCategory(*this); }
  // Same category and sub-category when the other is a PlugInCategory; else identity.
  bool equals(const Object& other) const override;
  // The title, else the sub-category, else the category.
  bool toString(String& text) const override;

 private:
  String category;
  String subCategory;
  String title;
};

}  // namespace QEL
