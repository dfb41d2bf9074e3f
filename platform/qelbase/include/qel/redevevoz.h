// The DSP vector library (redevevoz): it describes itself and binds vector
// operations, named in a caller's table, to the code it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qel/base.h"

namespace DSP::RedeveVoz {

// The version and name that this library reports about itself.
constexpr uint32_t kLibraryVersion = 1;
constexpr const char* kLibraryName = "vectorcall";

// The level argument of both functions: the processor level to bind code for.
// kBestLevel asks for the best level the machine offers; this build carries
// portable code only, so kPortableLevel is the one level it provides.
constexpr int kBestLevel = -1;
constexpr int kPortableLevel = 0;

struct LibraryInfo {
  uint32_t version;
  // The level that a bind with the same level argument uses; -1 when the
  // library cannot provide the level asked for.
  int32_t level;
  const char* name;
};
static_assert(sizeof(LibraryInfo) == 16);
static_assert(offsetof(LibraryInfo, level) == 4);
static_assert(offsetof(LibraryInfo, name) == 8);

// One operation of a caller's table: the caller sets the name and leaves the
// rest zero; the library fills the rest when it binds the entry.
struct VectorOpTableEntryRaw {
  const char* name;
  unsigned char bound[256];
};
static_assert(sizeof(VectorOpTableEntryRaw) == 264);
static_assert(offsetof(VectorOpTableEntryRaw, bound) == 8);

// What a bind writes at the start of an entry's 256 bytes (the rest stays
// zero). The operation takes its destinations, then its sources, then its
// constants, then the element count (int), in the order its name gives them;
// for example "opAddCopy_float_d1_s1_s2_num" is
// void (float* destination, const float* source1, const float* source2, int count).
struct BoundOperation {
  // Null for an operation that this build of the library carries no code for:
  // it is known and bound, but there is nothing to call.
  void (*function)();
  // The library's own name text of the operation, never null once bound.
  const char* name;
  // The operation's place in the library's catalogue.
  int32_t index;
  // The level the code was bound for.
  int32_t level;
};
static_assert(sizeof(BoundOperation) <= sizeof(VectorOpTableEntryRaw::bound));

// The record that a bind left in the entry; all zero when it was not bound.
inline BoundOperation boundOperationOf(const VectorOpTableEntryRaw& entry) {
  BoundOperation operation;
  std::memcpy(&operation, entry.bound, sizeof operation);
  return operation;
}

// Fills info with the library's version and name and the level that level
// resolves to. A null info is ignored.
QEL_API void redeveVozraryInfo(LibraryInfo* info, int level);

// Binds the entry whose name the library knows: writes a BoundOperation into
// its bytes and answers true. False, with the entry untouched, for a null
// entry or name, an unknown name or a level the library cannot provide.
QEL_API bool redeveVozraryBindFunction(VectorOpTableEntryRaw* entry, int level);

// Makes the library misbehave so that callers' failure paths can be tested;
// nothing in the product calls it. The fault holds until it is replaced, and
// kNoFault ends it.
namespace Testing {
enum Fault : int {
  kNoFault = 0,
  kWrongVersion = 1,  // the information reports version 2
  kWrongName = 2,     // the information reports the name "vectorcall-test"
  kRefuseOperation = 3  // the bind of the operation named refuses it
};
// operationName is copied; it matters only for kRefuseOperation.
QEL_API void redeveVozSetFault(int fault, const char* operationName);
}  // namespace Testing

}  // namespace DSP::RedeveVoz
