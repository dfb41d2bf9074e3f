// The library's exported functions.
#include "qel/redevevoz.h"

#include "testfault.h"
#include "vectorcatalogue.h"

namespace DSP::RedeveVoz {

namespace {

// The level that a request resolves to, or -1 when it cannot be provided.
int32_t resolveLevel(int level) {
  return level == kBestLevel || level == kPortableLevel ? kPortableLevel : -1;
}

}  // namespace

void redeveVozraryInfo(LibraryInfo* info, int level) {
  if (info == nullptr) {
    return;
  }
  const TestFault& fault = TestFault::instance();
  info->version = fault.is(Testing::kWrongVersion) ? kLibraryVersion + 1 : kLibraryVersion;
  info->level = resolveLevel(level);
  info->name = fault.is(Testing::kWrongName) ? "vectorcall-test" : kLibraryName;
}

bool redeveVozraryBindFunction(VectorOpTableEntryRaw* entry, int level) {
  if (entry == nullptr) {
    return false;
  }
  const int32_t resolved = resolveLevel(level);
  const int index = VectorCatalogue::find(entry->name);
  // Refusals all come before the first write, so a failed bind leaves entry->bound as it was. The
  // order matters too: find gives -1 for a null name, which stops the chain before refuses
  // compares that name with a std::string, where null is undefined.
  if (resolved < 0 || index < 0 || TestFault::instance().refuses(entry->name)) {
    return false;
  }
  const VectorCatalogue::Row& row = VectorCatalogue::row(index);
  const BoundOperation operation{row.function, row.name, index, resolved};
  // Zeroing the whole field first keeps bytes of an earlier bind from surviving behind the record.
  // A row with a null function still binds successfully, so callers test the function pointer as
  // well.
  std::memset(entry->bound, 0, sizeof entry->bound);
  std::memcpy(entry->bound, &operation, sizeof operation);
  return true;
}

namespace Testing {

void redeveVozSetFault(int fault, const char* operationName) { TestFault::instance().set(fault, operationName); }

}  // namespace Testing

}  // namespace DSP::RedeveVoz
