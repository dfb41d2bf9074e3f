// The classes a hardware-access plug-in offers, read through its one export
// CoreGetClassInfoBundle(100). The records are the plug-in's constant data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Gearbay::Host {

constexpr int32_t kClassInfoBundleVersion = 100;

// Answers the interface with the code, or null; the caller owns what it gets.
using ClassFactoryFunction = void* (*)(uint32_t interfaceCode);

struct ClassInfo {
  int32_t value;
  const char* category;
  const char* displayName;
  const char* classId;  // brace form of a UID
  const char* extra;
  ClassFactoryFunction factory;
};
static_assert(sizeof(ClassInfo) == 48);
static_assert(offsetof(ClassInfo, category) == 8);
static_assert(offsetof(ClassInfo, displayName) == 16);
static_assert(offsetof(ClassInfo, classId) == 24);
static_assert(offsetof(ClassInfo, extra) == 32);
static_assert(offsetof(ClassInfo, factory) == 40);

struct ClassInfoBundle {
  int32_t count;
  const ClassInfo* const* classes;
  const char* attributes;  // "key=value" text of the module
};
static_assert(sizeof(ClassInfoBundle) == 24);
static_assert(offsetof(ClassInfoBundle, classes) == 8);
static_assert(offsetof(ClassInfoBundle, attributes) == 16);

using GetClassInfoBundleFunction = const ClassInfoBundle* (*)(int32_t version);
constexpr const char* kGetClassInfoBundleExport = "CoreGetClassInfoBundle";
constexpr const char* kHardwareFamilyCategory = "HardwareDeviceFamilyManager";

// What the 'Ctor' request may hand back: told the class record right after
// the family was made.
class ClassInfoReceiver {
 public:
  virtual void reserved0() = 0;
  virtual void reserved1() = 0;
  virtual void reserved2() = 0;
  virtual void setClassInfo(const ClassInfo* info) = 0;  // 3

 protected:
  ~ClassInfoReceiver() = default;
};

}  // namespace Gearbay::Host
