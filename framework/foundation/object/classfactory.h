// The class factory through which a module describes the classes it offers
// to the plug-in manager, and what its default create function makes.
#pragma once

#include "foundation/object/interfaceholder.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/object/refcounted.h"
#include "foundation/text/string.h"
#include "foundation/base/vector.h"
#include "qel/locale.h"
#include "qel/plugins.h"

namespace QEL {

class IAttributeList;

struct VersionDescription {
  String title;
  String version;
  String vendor;
  String copyright;
  String url;
};

struct ClassDescription {
  uint32_t kind = 0;  // meaningful to the plug-in manager only
  UID classId{};
  String category;
  String name;
  String subCategory;
  String description;
};

class ClassFactory : public RefCounted, public IClassFactory {
 public:
  // Makes an instance of the class with one reference, or null.
  using CreateFunction = IUnknown* (*)(const UID& classId, void* userData);

  ClassFactory();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  void setVersion(const VersionDescription& version);
  void getVersion(VersionDescription& version) const;

  // Adds the class with the default create function. A class UID that is
  // registered already is refused with a warning; the first registration stays.
  bool registerClass(const ClassDescription& description);
  // False (description unchanged) when index is outside 0 .. count - 1.
  bool getClassDescription(ClassDescription& description, int index) const;

  // IClassFactory
  tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) override;
  void getVersion(PlugInVersionRecord& version) const override;
  int countClasses() const override { return entries.count(); }
  bool getClassDescription(PlugInClassRecord& description, int index) const override;
  bool getClassAttributes(IAttributeList& attributes, const UID& classId) override;

  IClassFactory* asClassFactory() { return this; }

  // The factory of the application's own classes; null when none is set.
  // Destroying that factory clears it.
  static ClassFactory* getApplicationFactory();
  static void setApplicationFactory(ClassFactory* factory);

 protected:
  ~ClassFactory() override;

  // Adds a class made by create; attributes (optional) are copied into every
  // attribute list asked for the class and released with the entry.
  bool addClass(const ClassDescription& description, CreateFunction create, void* userData,
                IAttributeList* attributes);

  // The translation of a class text for the localized-name attributes; the
  // text itself when there is no string table or no translation.
  virtual String translate(const String& text) const;

  // Which attributes getClassAttributes reports besides the stored ones.
  bool reportFolder = false;
  bool reportLocalizedNames = false;
  // Asked first for a class's attributes; not owned.
  IClassFactory* delegate = nullptr;

 private:
  struct Entry;
  static constexpr int kBucketCount = 256;

  Entry* findEntry(const UID& classId) const;
  static int bucketOf(const UID& classId);

  VersionDescription versionDescription;
  Vector<Entry*> entries;
  Vector<Entry*> buckets[kBucketCount];
};

// One named value of a class description object.
struct ClassDescriptionEntry {
  MutableCString name;
  MutableCString subName;
  IUnknown* value = nullptr;
};

// Receives what a class description lookup finds.
class IClassDescriptionReceiver : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x1E45E414, 0x488A, 0x4972, 0xA060, 0x446374A30B27);

  virtual void receive(IUnknown* value, const ClassDescriptionEntry& entry) = 0;  // 4

 protected:
  ~IClassDescriptionReceiver() = default;
};

class IClassDescriptionLookup : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x8AD19611, 0x9F28, 0x4D7B, 0xA3DD, 0xF94C1842C495);

  // 3: hands the first entry named name whose sub-name is empty or equals
  // subName to the receiver and answers kResultOk; kResultFalse when none matches.
  virtual tresult lookup(IClassDescriptionReceiver* receiver, const char* name, const char* subName) = 0;

 protected:
  ~IClassDescriptionLookup() = default;
};

// What the factory's default create function makes: a description of named
// values, empty in every instance this program makes.
class ClassDescriptionObject : public RefCounted, public IClassDescriptionLookup {
 public:
  ClassDescriptionObject() = default;
  ClassDescriptionObject(const ClassDescriptionObject&) = delete;
  ClassDescriptionObject& operator=(const ClassDescriptionObject&) = delete;

  // The holder is embedded: it is answered without a reference, like the
  // other embedded interfaces.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  tresult lookup(IClassDescriptionReceiver* receiver, const char* name, const char* subName) override;

 protected:
  ~ClassDescriptionObject() override;

 private:
  InterfaceHolder holder;
  Vector<ClassDescriptionEntry*> entries;
};

// Builds the dialog views of the about box and the terms dialog.
class IDialogBuilder : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x63732896, 0xF562, 0x4ACC, 0xA083, 0xD6140E45BE17);
  static constexpr UID kClassID = makeUID(0x352F4422, 0x89BC, 0x437C, 0x9977, 0x82F9FCB06305);

  virtual void setTheme(IUnknown* theme) = 0;              // 3: null when none is loaded
  virtual void setStringTable(IStringTable* table) = 0;  // 4: null when none is loaded

 protected:
  ~IDialogBuilder() = default;
};

// A new dialog builder from the plug-in manager, set up with the application's
// theme and string table, with one reference in out; null when the class is
// not available.
void createPlugInInstance(IDialogBuilder*& out);

}  // namespace QEL
