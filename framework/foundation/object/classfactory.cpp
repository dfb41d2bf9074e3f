/*
 * Registers classes by UID and creates instances of them. An entry stands in two containers:
 * `entries` owns it and serves access by index, while the hash buckets only point to it for lookup
 * by id, so both must change together. createInstance finds the entry, calls its create function
 * and queries the new object for the wanted interface. Classes registered without a create
 * function of their own produce a ClassDescriptionObject, which answers lookups by name and
 * sub-name.
 */
#include "foundation/object/classfactory.h"

#include <atomic>
#include <new>

#include "foundation/object/attributelist.h"
#include "foundation/object/objectinterfaces.h"
#include "foundation/text/localizedstring.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/text/textoutput.h"
#include "foundation/text/variant.h"
#include "qel/hash.h"

namespace QEL {

// addClass fills this by position, so the order of the members matters. `attributes` may be null
// and otherwise holds a reference taken on registration; `userData` is only handed back to
// `create`.
struct ClassFactory::Entry {
  uint32_t kind;
  UID classId;
  String category;
  String name;
  String subCategory;
  String description;
  CreateFunction create;
  void* userData;
  IAttributeList* attributes;
};

namespace {

std::atomic<ClassFactory*> applicationFactory{nullptr};

IUnknown* createDescriptionObject(const UID& /*classId*/, void* /*userData*/) {
  // The object's first reference passes to the caller; createInstance drops it after its query.
  auto* object = new ClassDescriptionObject;
  return object != nullptr ? static_cast<IClassDescriptionLookup*>(object) : nullptr;
}

// No theme manager exists in the GUI library yet, so there is never an
// application theme to hand over.
IUnknown* applicationTheme() { return nullptr; }

bool setText(IAttributeList& attributes, const MutableCString& name, const String& text) {
  Variant value;
  // Flags of 0 are enough for a text, since the ownership flags of makeStoredValue only matter for
  // objects.
  value.setString(text);
  return attributes.setAttribute(name, value, 0);
}

}  // namespace

ClassFactory::ClassFactory() = default;

ClassFactory::~ClassFactory() {
  for (int index = 0; index < entries.count(); ++index) {
    Entry* entry = entries.at(index);
    if (entry->attributes != nullptr) {
      entry->attributes->release();
    }
    delete entry;
  }
  entries.removeAll();
  // The exchange clears the global pointer only if it still names this factory, so another one set
  // in the meantime stays. It overwrites its first argument on failure, hence the local copy of
  // `this`.
  ClassFactory* self = this;
  applicationFactory.compare_exchange_strong(self, nullptr);
  // The buckets point to the entries deleted above, so they are emptied without deleting anything.
  for (Vector<Entry*>& bucket : buckets) {
    bucket.removeAll();
  }
}

tresult ClassFactory::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  if (interfaceId == IClassFactory::iid || interfaceId == IClassFactory::kAlternateUID) {
    *obj = static_cast<IClassFactory*>(this);
  } else if (interfaceId == kIUnknownUID) {
    *obj = static_cast<RefCounted*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

void ClassFactory::setVersion(const VersionDescription& version) { versionDescription = version; }

void ClassFactory::getVersion(VersionDescription& version) const { version = versionDescription; }

void ClassFactory::getVersion(PlugInVersionRecord& version) const {
  // No reference is added here, so the pointers hold only as long as the strings in
  // versionDescription do.
  version.title = versionDescription.title.object();
  version.version = versionDescription.version.object();
  version.vendor = versionDescription.vendor.object();
  version.copyright = versionDescription.copyright.object();
  version.url = versionDescription.url.object();
}

bool ClassFactory::registerClass(const ClassDescription& description) {
  return addClass(description, &createDescriptionObject, nullptr, nullptr);
}

bool ClassFactory::addClass(const ClassDescription& description, CreateFunction create, void* userData,
                            IAttributeList* attributes) {
  // The first registration of an id wins; a later one is refused with a warning and leaves the
  // factory unchanged.
  if (findEntry(description.classId) != nullptr) {
    const MutableCString name = MutableCString::fromString(description.name);
    const MutableCString category = MutableCString::fromString(description.category);
    const MutableCString subCategory = MutableCString::fromString(description.subCategory);
    debugWarning("UID conflict on class registration: %s (%s %s)\n", name.str(), category.str(), subCategory.str());
    return false;
  }
  auto* entry = new (std::nothrow) Entry{description.kind,        description.classId, description.category,
                                         description.name,        description.subCategory,
                                         description.description, create,              userData,
                                         attributes};
  if (entry == nullptr) {
    return false;
  }
  Vector<Entry*>& bucket = buckets[bucketOf(description.classId)];
  // Both additions or neither, so that a class is never listed without being found.
  if (!entries.add(entry)) {
    delete entry;
    return false;
  }
  if (!bucket.add(entry)) {
    // The entry was added just before, so it is the last one.
    entries.removeAt(entries.count() - 1);
    delete entry;
    return false;
  }
  // Retained only after both additions succeeded, so the failure paths above have no reference to
  // give back.
  if (attributes != nullptr) {
    attributes->retain();
  }
  return true;
}

bool ClassFactory::getClassDescription(ClassDescription& description, int index) const {
  if (index < 0 || index >= entries.count()) {
    return false;
  }
  const Entry* entry = entries.at(index);
  description.kind = entry->kind;
  description.classId = entry->classId;
  description.category = entry->category;
  description.name = entry->name;
  description.subCategory = entry->subCategory;
  description.description = entry->description;
  return true;
}

bool ClassFactory::getClassDescription(PlugInClassRecord& description, int index) const {
  if (index < 0 || index >= entries.count()) {
    return false;
  }
  const Entry* entry = entries.at(index);
  description.kind = entry->kind;
  description.classId = entry->classId;
  // As with the version record, these are pointers into the entry's strings without a reference of
  // their own.
  description.category = entry->category.object();
  description.name = entry->name.object();
  description.subCategory = entry->subCategory.object();
  description.description = entry->description.object();
  return true;
}

tresult ClassFactory::createInstance(const UID& classId, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  *obj = nullptr;
  // The cast and the holder interfaces carry no reference: the new object
  // would be gone before the caller saw it.
  if (interfaceId == IObjectCast::iid || interfaceId == InterfaceHolder::iid) {
    return kNoInterface;
  }
  const Entry* entry = findEntry(classId);
  // An unknown id, an entry without create function and a function that returns null all end in
  // the same kClassNotRegistered.
  IUnknown* made = entry != nullptr && entry->create != nullptr ? entry->create(classId, entry->userData) : nullptr;
  if (made == nullptr) {
    return kClassNotRegistered;
  }
  // The query takes the caller's reference; the creation reference goes.
  tresult result = made->queryInterface(interfaceId, obj);
  // If the query failed, this drops the reference the object was created with.
  made->release();
  if (result != kResultOk) {
    *obj = nullptr;
  }
  return result;
}

bool ClassFactory::getClassAttributes(IAttributeList& attributes, const UID& classId) {
  // The delegate is asked first, and its answer stands even when the class has no entry here.
  bool result = delegate != nullptr && delegate->getClassAttributes(attributes, classId);
  const Entry* entry = findEntry(classId);
  if (entry == nullptr) {
    return result;
  }
  if (entry->attributes != nullptr) {
    attributes.addFrom(*entry->attributes, nullptr);
    result = true;
  }
  if (reportFolder && !entry->subCategory.isEmpty()) {
    // setText stands on the left of || so that it runs in any case; with `result` first, an
    // earlier success would skip storing the folder.
    result = setText(attributes, Ids::ClassFolder, entry->subCategory) || result;
  }
  if (reportLocalizedNames) {
    const struct {
      const MutableCString& attribute;
      const String& text;
      bool always;
    } texts[] = {{Ids::ClassLocalizedName, entry->name, true},
                 {Ids::ClassLocalizedSubCategory, entry->subCategory, false},
                 {Ids::ClassLocalizedDescription, entry->description, false}};
    for (const auto& text : texts) {
      // The name goes to the string table even when it is empty, the other two texts only when
      // they have content.
      if (!text.always && text.text.isEmpty()) {
        continue;
      }
      const String translation = translate(text.text);
      // translate returns the text itself when there is no table or no translation, so an equal
      // text means there is nothing to store.
      if (!(translation == text.text)) {
        result = setText(attributes, text.attribute, translation) || result;
      }
    }
  }
  return result;
}

String ClassFactory::translate(const String& text) const {
  IStringTable* table = LocalizedString::getStringTable();
  if (table == nullptr) {
    return text;
  }
  // Class texts are not declared in a scope of their own: they are looked up in the empty scope.
  const MutableCString english = MutableCString::fromString(text, kEncodingUtf8);
  IStringObject* translated = nullptr;
  if (table->translate(&translated, nullptr, english.str()) != kResultOk) {
    // A failed translation may still have set a string, whose reference has to be released.
    if (translated != nullptr) {
      translated->release();
    }
    return text;
  }
  // Adopts the reference that came from the table, so no release follows.
  return String::takeOver(translated);
}

ClassFactory* ClassFactory::getApplicationFactory() { return applicationFactory.load(); }

void ClassFactory::setApplicationFactory(ClassFactory* factory) { applicationFactory.store(factory); }

ClassFactory::Entry* ClassFactory::findEntry(const UID& classId) const {
  const Vector<Entry*>& bucket = buckets[bucketOf(classId)];
  for (int index = 0; index < bucket.count(); ++index) {
    // Different ids can share a bucket, so the full id decides.
    if (bucket.at(index)->classId == classId) {
      return bucket.at(index);
    }
  }
  return nullptr;
}

int ClassFactory::bucketOf(const UID& classId) {
  // The mask clears the top bit before the remainder is taken: a hash of 0x80000005 counts as 5.
  // Registration and lookup must both use this function to reach the same bucket.
  return static_cast<int>((QELHash(&classId, sizeof classId, 0) & 0x7FFFFFFFu) % kBucketCount);
}

tresult ClassDescriptionObject::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kInvalidArgument;
  }
  // This answer adds no reference, unlike the ones below, so the caller must not release it. That
  // is why createInstance refuses this interface.
  if (interfaceId == InterfaceHolder::iid) {
    *obj = static_cast<IUnknown*>(&holder);
    return kResultOk;
  }
  if (interfaceId == IClassDescriptionLookup::iid) {
    *obj = static_cast<IClassDescriptionLookup*>(this);
  } else if (interfaceId == kIUnknownUID) {
    *obj = static_cast<RefCounted*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  retain();
  return kResultOk;
}

tresult ClassDescriptionObject::lookup(IClassDescriptionReceiver* receiver, const char* name, const char* subName) {
  const MutableCString wantedSubName(subName);
  for (int index = 0; index < entries.count(); ++index) {
    const ClassDescriptionEntry* entry = entries.at(index);
    // The first match in list order wins, and an entry with an empty sub-name matches any wanted
    // one. A specific entry therefore has to stand before the general entry of the same name.
    if (entry->name == name && (entry->subName.isEmpty() || entry->subName == wantedSubName.str())) {
      // Without a receiver the call only tells whether an entry exists.
      if (receiver != nullptr) {
        receiver->receive(entry->value, *entry);
      }
      return kResultOk;
    }
  }
  return kResultFalse;
}

ClassDescriptionObject::~ClassDescriptionObject() {
  for (int index = 0; index < entries.count(); ++index) {
    ClassDescriptionEntry* entry = entries.at(index);
    // The entry owns a reference to its value, which may be null.
    if (entry->value != nullptr) {
      entry->value->release();
    }
    delete entry;
  }
}

void createPlugInInstance(IDialogBuilder*& out) {
  out = nullptr;
  void* made = nullptr;
  // On any failure `out` stays null. On success it carries the reference from createInstance,
  // which the caller has to release.
  if (QELGetPlugInManager()->createInstance(IDialogBuilder::kClassID, IDialogBuilder::iid, &made) != kResultOk ||
      made == nullptr) {
    return;
  }
  auto* builder = static_cast<IDialogBuilder*>(made);
  builder->setTheme(applicationTheme());
  builder->setStringTable(LocalizedString::getStringTable());
  out = builder;
}

}  // namespace QEL
