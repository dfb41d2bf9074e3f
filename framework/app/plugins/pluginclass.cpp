/*
 * Keeps the identity, texts, rank and shared attribute list of one plug-in class and derives an
 * icon name, a vendor text, a sort position and a stored form from them. Equality goes by class
 * ID, while ordering between two such objects goes by rank and texts, so two of them can compare
 * as 0 without being equal. The attribute list is reference counted: an object holds one reference
 * to it, and the vendor look-up tries this list before it asks the plug-in manager.
 */
#include "app/plugins/pluginclass.h"

#include "app/plugins/folderpath.h"
#include "app/plugins/plugintheme.h"
#include "foundation/object/storage.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/uidtext.h"
#include "foundation/text/variant.h"

namespace QEL {

QEL_DEFINE_CLASS(PlugInClass, Object, nullptr);

namespace {

// load and save share these keys, so a changed key no longer finds values stored under the old
// one.
constexpr const char* kClassIDKey = "classID";
constexpr const char* kNameKey = "name";
constexpr const char* kCategoryKey = "category";
constexpr const char* kSubCategoryKey = "subCategory";

constexpr ::QEL::UID kNullUID{};

int compareTexts(const String& a, const String& b) { return a.object()->compare(b.object(), 1); }

}  // namespace

PlugInClass::PlugInClass() = default;

PlugInClass::PlugInClass(const ::QEL::UID& id, const String& className, const String& classCategory)
    : classID(id), name(className), category(classCategory) {}

PlugInClass::PlugInClass(const IPlugInClassDescription& description)
    : classID(description.getClassID()),
      name(description.getName()),
      category(description.getCategory()),
      subCategory(description.getSubCategory()) {}

// The copy points to the same attribute list, so a change made through one object shows in the
// other. The extra reference balances the release in the destructor.
PlugInClass::PlugInClass(const PlugInClass& other)
    : Object(other),
      classID(other.classID),
      name(other.name),
      category(other.category),
      subCategory(other.subCategory),
      title(other.title),
      order(other.order),
      attributes(other.attributes) {
  if (attributes != nullptr) {
    attributes->retain();
  }
}

PlugInClass::~PlugInClass() {
  if (attributes != nullptr) {
    attributes->release();
  }
}

// The new pointer is kept without a retain: the caller gives up its own reference and must not
// release it afterwards.
void PlugInClass::setAttributes(Attributes* list) {
  if (attributes != nullptr) {
    attributes->release();
  }
  attributes = list;
}

// Category "Fx", sub-category "Dynamics/Comp" and name "A/B" give
// "ClassIcon:Fx:Dynamics-Comp:A-B". An empty sub-category drops out together with its colon.
MutableCString PlugInClass::getIconName() const {
  MutableCString iconName("ClassIcon:");
  iconName.appendString(category, kEncodingAscii);
  if (!subCategory.isEmpty()) {
    iconName.append(":");
    iconName.appendString(subCategory, kEncodingAscii);
  }
  iconName.append(":");
  iconName.appendString(name, kEncodingAscii);
  // Theme image names have no folders: a "/" in a sub-category path or a
  // class name must not look like one.
  MutableCString replaced;
  for (const char* c = iconName.str(); *c != '\0'; ++c) {
    // c points to the whole rest of the text, so the length 1 is what limits the append to one
    // character.
    replaced.append(*c == '/' ? "-" : c, 1);
  }
  return replaced;
}

IImage* PlugInClass::getClassIcon() const {
  PlugInThemes themes;
  if (themes.current == nullptr) {
    return nullptr;
  }
  return themes.findImage(getIconName().str());
}

String PlugInClass::getVendor() const {
  Variant value;
  bool found = attributes != nullptr && attributes->getAttribute(value, Ids::ClassVendor);
  // The manager is asked only when the own list has no vendor, and not for the null UID, which
  // names no class.
  if (!found && !(classID == kNullUID)) {
    if (IPlugInManager* manager = QELGetPlugInManager()) {
      if (const IPlugInClassDescription* description = manager->getClassDescription(classID)) {
        found = getClassAttribute(value, *description, Ids::ClassVendor);
      }
    }
  }
  String vendor;
  // A vendor attribute that is not a string counts as none, and the result stays empty.
  if (found && value.valueType() == VariantRecord::kString) {
    value.toString(vendor);
  }
  return vendor;
}

bool PlugInClass::equals(const Object& other) const {
  if (other.canCast(metaClass)) {
    return static_cast<const PlugInClass&>(other).classID == classID;
  }
  return &other == this;
}

int PlugInClass::compare(const Object& other) const {
  if (!other.canCast(metaClass)) {
    if (&other == this) {
      return 0;
    }
    return &other < this ? 1 : -1;
  }
  const auto& that = static_cast<const PlugInClass&>(other);
  // Lower ranks come first: 0 against 5 gives -1. Comparing instead of subtracting cannot overflow
  // for extreme ranks.
  if (order != that.order) {
    return order > that.order ? 1 : -1;
  }
  if (int result = compareTexts(category, that.category)) {
    return result;
  }
  // Only the top level counts here, so "Dynamics/A" and "Dynamics/B" tie and the display name
  // decides.
  if (int result = compareTexts(topFolderSegment(subCategory), topFolderSegment(that.subCategory))) {
    return result;
  }
  String mine;
  String theirs;
  toString(mine);
  that.toString(theirs);
  return compareTexts(mine, theirs);
}

bool PlugInClass::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return true;
  }
  SettingsStorage values(*list);
  ::QEL::UID parsed{};
  // Unreadable ID text leaves the null UID, which save then omits.
  if (!parseUID(parsed, values.getString(kClassIDKey))) {
    parsed = kNullUID;
  }
  classID = parsed;
  name = values.getString(kNameKey);
  category = values.getString(kCategoryKey);
  subCategory = values.getString(kSubCategoryKey);
  return true;
}

bool PlugInClass::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return true;
  }
  SettingsStorage values(*list);
  if (!(classID == kNullUID)) {
    String text;
    values.setStringValue(kClassIDKey, formatUID(classID, text));
  }
  const struct {
    const char* key;
    const String& text;
  } texts[] = {{kNameKey, name}, {kCategoryKey, category}, {kSubCategoryKey, subCategory}};
  for (const auto& entry : texts) {
    if (!entry.text.isEmpty()) {
      values.setStringValue(entry.key, entry.text);
    }
  }
  return true;
}

bool PlugInClass::toString(String& text) const {
  text = title.isEmpty() ? name : title;
  return true;
}

bool getClassAttribute(Variant& value, const IPlugInClassDescription& description, const MutableCString& name) {
  auto* collected = new Attributes;
  if (collected == nullptr) {
    return false;
  }
  bool found = false;
  if (description.getClassAttributes(*collected)) {
    found = collected->getAttribute(value, name);
    // The list goes below: the value must hold its own reference.
    value.share();
  }
  collected->release();
  return found;
}

}  // namespace QEL
