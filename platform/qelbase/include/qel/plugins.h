// The plug-in manager of the system library (qelsystem) and the class-factory
// interface through which modules hand it the classes they offer.
#pragma once

#include <cstddef>

#include "qel/base.h"

namespace QEL {

class IStringObject;
class IAttributeList;
class IUrlBase;

// The class UID names no class that any registered factory offers.
constexpr tresult kClassNotRegistered = static_cast<tresult>(0x80040154u);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);

// A module's version texts as a factory hands them out. The strings are
// borrowed: they stay valid while the factory keeps its version unchanged; a
// holder that keeps one retains it. A null string reads as empty.
struct PlugInVersionRecord {
  IStringObject* title = nullptr;
  IStringObject* version = nullptr;
  IStringObject* vendor = nullptr;
  IStringObject* copyright = nullptr;
  IStringObject* url = nullptr;
};
static_assert(sizeof(PlugInVersionRecord) == 40);
static_assert(offsetof(PlugInVersionRecord, url) == 32);

// One class that a factory offers. The strings are borrowed like those of
// the version record, for as long as the factory holds the class.
struct PlugInClassRecord {
  uint32_t kind = 0;  // read by the plug-in manager only
  UID classId{};
  IStringObject* category = nullptr;
  IStringObject* name = nullptr;
  IStringObject* subCategory = nullptr;
  IStringObject* description = nullptr;
};
static_assert(sizeof(PlugInClassRecord) == 56);
static_assert(offsetof(PlugInClassRecord, classId) == 4);
static_assert(offsetof(PlugInClassRecord, category) == 24);
static_assert(offsetof(PlugInClassRecord, description) == 48);

// What a module registers with the plug-in manager.
class IClassFactory : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xBEAC2A68, 0x8C44, 0x4CE3, 0xB446, 0x589BD9215CEE);
  // Answered with the same table.
  static constexpr UID kAlternateUID = makeUID(0xC489642F, 0xED26, 0x490F, 0xB60A, 0x67886458B0C1);

  // 3: a new instance of the class answering the interface, one reference
  // in obj; obj is null on every failure.
  virtual tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) = 0;
  virtual void getVersion(PlugInVersionRecord& version) const = 0;  // 4
  virtual int countClasses() const = 0;                             // 5
  // 6: false when index is outside 0 .. count - 1 (description unchanged).
  virtual bool getClassDescription(PlugInClassRecord& description, int index) const = 0;
  // 7: adds what the factory knows about the class to the list; true when it added anything.
  virtual bool getClassAttributes(IAttributeList& attributes, const UID& classId) = 0;

 protected:
  ~IClassFactory() = default;
};

// A class known to the plug-in manager. The strings are the manager's (never
// null); a caller that keeps one retains it.
class IPlugInClassDescription : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x4114136C, 0x82F8, 0x4F7E, 0x8594, 0x2C4906B941E7);

  virtual const UID& getClassID() const = 0;              // 3
  virtual IStringObject* getCategory() const = 0;         // 5
  virtual IStringObject* getName() const = 0;             // 6
  virtual IStringObject* getSubCategory() const = 0;      // 7
  // 10: the factory that offers the class; not retained; null once that
  // factory is unregistered.
  virtual IClassFactory* getClassFactory() const = 0;
  // 11: what the factory knows about the class (its getClassAttributes)
  // added to the list; false when it added nothing or the factory is gone.
  virtual bool getClassAttributes(IAttributeList& attributes) const = 0;

 protected:
  ~IPlugInClassDescription() = default;
};

// The classes of one category in registration order. The list is live: it
// follows later registrations, so a walk reads the count again after every class.
class IPlugInClassList : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x135F327C, 0x92A7, 0x4559, 0x9CBB, 0x8197DB5CB3E4);

  virtual int count() const = 0;                                 // 3
  virtual IPlugInClassDescription* getClass(int index) const = 0;  // 4: null outside the range; not retained

 protected:
  ~IPlugInClassList() = default;
};

// The framework's IFileFilter carries the same identifier and slot: a scan
// asks it about every file and folder it finds (the Urls it is shown are
// clones of the scanned folder's Url, so they are the framework's own).
class IFileFilterBase : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE87EEFD2, 0xE062, 0x4CE5, 0x9883, 0xC1A26EEAE43D);

  virtual bool matches(const IUrlBase& url) const = 0;  // 3: whether the scan takes it

 protected:
  ~IFileFilterBase() = default;
};

// A plug-in module is a shared library ("*.so") exporting
//   extern "C" IClassFactory* QELGetClassFactory();  (one reference for the caller)
// and optionally
//   extern "C" int QELModuleMain(ModuleRef module, int reason);  (1 start, 2 stop; 0 refuses)
// It is loaded on the main thread with RTLD_NOW | RTLD_LOCAL.

// Knows every class that the registered factories offer, keyed by class UID.
// Main thread only.
class IPlugInManager : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x141E9939, 0x9525, 0x4CCC, 0xA8E8, 0xDC2F795B3021);

  // 3: asks the factory that offers the class; kClassNotRegistered when none
  // does. obj receives one reference, and is null on every failure.
  virtual tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) = 0;
  // Scan flags.
  static constexpr int kScanRecursive = 1;
  // 5: loads every plug-in module in the folder (and, with kScanRecursive,
  // in its subfolders) that the filter (an IFileFilterBase, may be null)
  // passes, and registers its factory. category names the kind of module;
  // only "Native" (shared libraries) is known, anything else loads nothing.
  // Answers the number of modules loaded by this scan; a module that is
  // loaded already, fails to load, lacks QELGetClassFactory or refuses to
  // start is not counted (and not kept loaded). reserved: pass 0.
  virtual int scanFolder(const IUrlBase& folder, const char* category, int flags, int reserved,
                         IUnknown* filter) = 0;
  // 6: stops every module that scans loaded (QELModuleMain with 2),
  // unregisters their factories and unloads them, newest first.
  virtual void unloadModules() = 0;
  // 7: the manager retains the factory and takes in the classes that it offers
  // now. A class UID that an earlier factory offers stays with that factory.
  // kResultFalse when the factory is registered already.
  virtual tresult registerClassFactory(IClassFactory* factory) = 0;
  // 8: forgets the factory's classes and releases it; kResultFalse when it is not registered.
  virtual tresult unregisterClassFactory(IClassFactory* factory) = 0;
  // 13: the live list of the category (UTF-8, compared exactly), owned by the
  // manager and valid while the manager lives; null only for a null category.
  virtual IPlugInClassList* getClassesOfCategory(const char* category) = 0;
  // 16: null when no registered factory offers the class; not retained.
  virtual IPlugInClassDescription* getClassDescription(const UID& classId) = 0;

 protected:
  ~IPlugInManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IPlugInManager* QELGetPlugInManager();
