// Plug-ins of the kind "Core": shared libraries that import no framework
// library and describe their classes through one export,
// CoreGetClassInfoBundle(100), answering constant records. The plug-in
// manager offers those classes like any other; an instance of such a class is
// an ICoreClassInstance that hands out the class record, whose factory makes
// the plug-in's objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

// Answers the interface with the code, or null; the caller owns what it gets.
using CoreClassFactoryFunction = void* (*)(uint32_t interfaceCode);

struct CoreClassInfo {
  int32_t value;
  const char* category;
  const char* displayName;
  const char* classId;  // brace form of a UID
  const char* extra;
  CoreClassFactoryFunction factory;
};
static_assert(sizeof(CoreClassInfo) == 48);
static_assert(offsetof(CoreClassInfo, category) == 8);
static_assert(offsetof(CoreClassInfo, displayName) == 16);
static_assert(offsetof(CoreClassInfo, classId) == 24);
static_assert(offsetof(CoreClassInfo, extra) == 32);
static_assert(offsetof(CoreClassInfo, factory) == 40);

struct CoreClassInfoBundle {
  int32_t count;
  const CoreClassInfo* const* classes;
  const char* attributes;  // "key=value" text of the module
};
static_assert(sizeof(CoreClassInfoBundle) == 24);
static_assert(offsetof(CoreClassInfoBundle, classes) == 8);
static_assert(offsetof(CoreClassInfoBundle, attributes) == 16);

constexpr int32_t kCoreClassInfoBundleVersion = 100;
constexpr const char* kCoreClassInfoBundleExport = "CoreGetClassInfoBundle";
using CoreGetClassInfoBundleFunction = const CoreClassInfoBundle* (*)(int32_t version);

class ICoreClassInstance : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x43436371, 0x235B, 0x43B4, 0x8961, 0x6FBFEB3A24D4);

  virtual const CoreClassInfo* getClassInfo() const = 0;  // 3: never null

 protected:
  ~ICoreClassInstance() = default;
};

}  // namespace QEL

// Loads every plug-in of the kind "Core" in the folder (not its sub-folders)
// and registers its classes with the plug-in manager. A library that does not
// load, lacks the export or answers no bundle for version 100 is skipped; a
// library is loaded once however often its folder is scanned. Answers the
// number of libraries whose classes were registered by this call. Main thread.
QEL_EXPORT int QELScanCorePlugIns(const char* folder);
