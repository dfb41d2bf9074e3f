// PlugInClass: how the application presents one class that the plug-in
// manager knows (or something shown like one): identity, category, title,
// rank and its icon in the theme.
#pragma once

#include <cstdint>

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "qel/plugins.h"

namespace QEL {

class Attributes;
class IImage;

class PlugInClass : public Object {
  QEL_DECLARE_CLASS(PlugInClass)
 public:
  // The null UID and empty texts (what the class record's create function makes).
  PlugInClass();
  // Shares both texts; sub-category and title empty, order 0, no attributes.
  PlugInClass(const ::QEL::UID& classID, const String& name, const String& category);
  // Identity, name, category and sub-category of the manager's description.
  explicit PlugInClass(const IPlugInClassDescription& description);
  PlugInClass(const PlugInClass& other);
  // Public so that callers can keep one as a local object.
  ~PlugInClass() override;

  const ::QEL::UID& getClassID() const { return classID; }
  const String& getName() const { return name; }
  const String& getCategory() const { return category; }
  const String& getSubCategory() const { return subCategory; }
  const String& getTitle() const { return title; }
  int32_t getOrder() const { return order; }
  Attributes* getAttributes() const { return attributes; }

  void setCategory(const String& text) { category = text; }

  // The icon "ClassIcon:<category>[:<sub-category>]:<name>" ("/" read as
  // "-") of the current theme, else of the application's theme. Not
  // retained for the caller; null when no theme holds one.
  IImage* getClassIcon() const;
  // "Class:Vendor" of the own attributes, else of the plug-in manager's
  // description; empty when neither has a text.
  String getVendor() const;

  // The name the icon is looked up under (8-bit text).
  MutableCString getIconName() const;

  Object* clone() const override { return new PlugInClass(*this); }
  // Same class ID when the other is a PlugInClass; else identity.
  bool equals(const Object& other) const override;
  // Rank, category, top-level sub-category, then display name.
  int compare(const Object& other) const override;
  // "classID", "name", "category", "subCategory"; never fails.
  bool load(const Storage& storage) override;
  // The same, each only when set; never fails.
  bool save(const Storage& storage) const override;
  // The title, else the name.
  bool toString(String& text) const override;

 protected:
  // For subclasses that rank or title their classes.
  void setTitle(const String& text) { title = text; }
  void setOrder(int32_t value) { order = value; }
  // Takes over the caller's reference (null clears).
  void setAttributes(Attributes* list);

 private:
  ::QEL::UID classID{};
  String name;
  String category;
  String subCategory;
  String title;
  int32_t order = 0;
  Attributes* attributes = nullptr;
};

// The attribute of the class that the manager's description leads to (its
// factory's class attributes). False when neither knows it.
bool getClassAttribute(Variant& value, const IPlugInClassDescription& description, const MutableCString& name);

}  // namespace QEL
