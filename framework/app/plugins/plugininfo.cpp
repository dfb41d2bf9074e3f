/*
 * Stores what is remembered of one plug-in class, stores folder lists with their category, and
 * answers the class-filter host. The records and lists read and write themselves through the
 * attribute list of a storage, and paths are normalized on the way in, because folders are later
 * matched by comparing texts. The filter object keeps no state of its own: it passes each question
 * on to the process-wide presentation.
 */
#include "app/plugins/plugininfo.h"

#include "app/plugins/folderpath.h"
#include "foundation/object/storage.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/text/uidtext.h"
#include "foundation/values/boxedstring.h"

namespace QEL {

QEL_DEFINE_CLASS(PluginPresentation::PlugInfo, Object, "PlugInInfo");
QEL_DEFINE_CLASS(PluginPresentation::PlugSortFolderList, SortFolderList, "PlugInFolderList");

namespace {

constexpr const char* kClassIDKey = "classID";
constexpr const char* kSortPathKey = "sortPath";
constexpr const char* kFavoritePathKey = "favoritePath";
constexpr const char* kLastUsageKey = "lastUsage";
constexpr const char* kFlagsKey = "flags";
constexpr const char* kAttributesKey = "attributes";
constexpr const char* kCategoryKey = "category";

// Takes 64 bits so that the last usage time is stored without being cut.
bool setInt(IAttributeList& list, const char* name, int64_t value) {
  Variant number;
  number.setInt(value);
  return list.setAttribute(name, number, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// PlugInfo

PluginPresentation::PlugInfo::PlugInfo(const PlugInfo& other)
    : Object(other),
      classID(other.classID),
      sortPath(other.sortPath),
      favoritePath(other.favoritePath),
      lastUsage(other.lastUsage),
      flags(other.flags),
      attributes(other.attributes) {}

bool PluginPresentation::PlugInfo::equals(const Object& other) const {
  return other.canCast(metaClass) && static_cast<const PlugInfo&>(other).getClassID() == getClassID();
}

// Must rest on the class ID alone, as equals does: a look-up key carries nothing but the ID and
// still has to find the full record.
int PluginPresentation::PlugInfo::getHashCode(int size) const { return classID.getHashCode(size); }

bool PluginPresentation::PlugInfo::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return true;
  }
  SettingsStorage values(*list);
  ::QEL::UID parsed{};
  if (!parseUID(parsed, values.getString(kClassIDKey))) {
    parsed = ::QEL::UID{};
  }
  // An ID that cannot be parsed becomes the null UID; the rest of the record is still read.
  classID.set(parsed);
  sortPath = normalizeFolderPath(values.getString(kSortPathKey));
  favoritePath = normalizeFolderPath(values.getString(kFavoritePathKey));
  lastUsage = values.getInt(kLastUsageKey);
  flags = static_cast<int32_t>(values.getInt(kFlagsKey));
  values.loadObject(kAttributesKey, attributes);
  return true;
}

bool PluginPresentation::PlugInfo::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return true;
  }
  SettingsStorage values(*list);
  String uidText;
  values.setStringValue(kClassIDKey, formatUID(getClassID(), uidText));
  values.setStringValue(kSortPathKey, sortPath);
  // An empty favorite path and an empty attribute list are left out, while ID, sort path, usage
  // and flags are written even when empty or 0.
  if (!favoritePath.isEmpty()) {
    values.setStringValue(kFavoritePathKey, favoritePath);
  }
  setInt(*list, kLastUsageKey, lastUsage);
  // The bits are stored as one number: marked (1) and filtered (4) together give 5.
  setInt(*list, kFlagsKey, flags);
  if (!attributes.isEmpty()) {
    values.saveObject(kAttributesKey, attributes);
  }
  return true;
}

// ---------------------------------------------------------------------------
// PlugSortFolderList

bool PluginPresentation::PlugSortFolderList::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  // The name of the list is its category. It is written beside the entries so that load can set
  // the name again.
  SettingsStorage(*list).setStringValue(kCategoryKey, getName());
  return SortFolderList::save(storage);
}

bool PluginPresentation::PlugSortFolderList::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  setName(SettingsStorage(*list).getString(kCategoryKey));
  SortFolderList::load(storage);
  // Paths from an older or hand-edited file are put in their one form, so
  // that lookups by equality find them.
  const int total = count();
  // The number of passes is fixed beforehand because the list changes inside the loop. Each pass
  // takes the front entry, which relies on add placing the new text behind the unread ones: with x
  // and y, the first pass handles x and the second finds y in front.
  for (int i = 0; i < total; ++i) {
    const String entry = at(0);
    remove(entry);
    add(normalizeFolderPath(entry));
  }
  return true;
}

// ---------------------------------------------------------------------------
// ClassFilter

tresult PluginPresentation::ClassFilter::queryInterface(const ::QEL::UID& interfaceId, void** obj) {
  // The cast picks the filter base of this object, and the retain gives the caller a reference to
  // release.
  if (obj != nullptr && interfaceId == IPlugInClassFilter::iid) {
    retain();
    *obj = static_cast<IPlugInClassFilter*>(this);
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool PluginPresentation::ClassFilter::isClassFiltered(const ::QEL::UID& classID) {
  IPluginPresentation* presentation = PluginPresentation::instance();
  // Without a presentation no class counts as filtered.
  return presentation != nullptr && presentation->isFiltered(classID);
}

}  // namespace QEL
