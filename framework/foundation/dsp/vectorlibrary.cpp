/*
 * Binds a fixed table of named vector operations to the library's code and hands out the entries
 * by index. Binding first checks which library answered, then has it fill the entries in order,
 * and marks the table ready only once all are filled. A static object does this at start-up; later
 * calls do nothing after a success and try again after a failure. Callers need isReady, because
 * getEntry also returns entries that are not bound.
 */
#include "foundation/dsp/vectorlibrary.h"

#include <cstdint>
#include <cstring>

namespace QEL {

namespace {

using DSP::RedeveVoz::VectorOpTableEntryRaw;

// The operations the framework asks the library for, in binding order. Bound
// entries are filled in place and stay so until the process ends.
constinit VectorOpTableEntryRaw operationTable[VectorLibrary::kOperationCount] = {
    {"opSet_float_d1_c1_num", {}},
    {"opSet_double_d1_c1_num", {}},
    {"opCopy_float_d1_s1_num", {}},
    {"opCopy_double_d1_s1_num", {}},
    {"opAddInplace_float_d1_s1_num", {}},
    {"opAddInplace_double_d1_s1_num", {}},
    {"opSubInplace_float_d1_s1_num", {}},
    {"opSubInplace_double_d1_s1_num", {}},
    {"opMulInplace_float_d1_s1_num", {}},
    {"opMulInplace_double_d1_s1_num", {}},
    {"opAddCopy_float_d1_s1_s2_num", {}},
    {"opAddCopy_double_d1_s1_s2_num", {}},
    {"opSubCopy_float_d1_s1_s2_num", {}},
    {"opSubCopy_double_d1_s1_s2_num", {}},
    {"opMulCopy_float_d1_s1_s2_num", {}},
    {"opMulCopy_double_d1_s1_s2_num", {}},
    {"opFloatToDouble_d1_s1_num", {}},
    {"opDoubleToFloat_d1_s1_num", {}},
    {"opFloatToDoubleGain_d1_s1_c1_num", {}},
    {"opDoubleToFloatGain_d1_s1_c1_num", {}},
    {"opMulConstConst_float_d1_s1_c1", {}},
    {"opMulConstConst_double_d1_s1_c1", {}},
    {"opMulConst_float_d1_s0_c1", {}},
    {"opMulConst_double_d1_s0_c1", {}},
    {"opAddConst_float_d1_s0_c1", {}},
    {"opAddConst_double_d1_s0_c1", {}},
    {"opBlend_float_d1_s0_c2", {}},
    {"opBlend_double_d1_s0_c2", {}},
    {"opBlendCopy_float_d1_s1_c2", {}},
    {"opBlendCopy_double_d1_s1_c2", {}},
    {"opRamp_float_d1_s0_c2", {}},
    {"opRamp_double_d1_s0_c2", {}},
    {"opAddBlended_float_d1_s1_c2", {}},
    {"opAddBlended_double_d1_s1_c2", {}},
    {"opAddScaled_float_d1_s1_c1", {}},
    {"opAddScaled_double_d1_s1_c1", {}},
    {"opAddScaled_float_d1_s2_c1", {}},
    {"opAddScaled_double_d1_s2_c1", {}},
    {"opAddScaled_float_d1_s2_c2", {}},
    {"opAddScaled_double_d1_s2_c2", {}},
    {"opAddScale_float_d1_s2_c1", {}},
    {"opAddScale_double_d1_s2_c1", {}},
    {"opSubScale_float_d1_s2_c1", {}},
    {"opSubScale_double_d1_s2_c1", {}},
    {"opComplement_float_d1_s0_c1", {}},
    {"opComplement_double_d1_s0_c1", {}},
    {"opOffRanged_float_d1_s0_c3", {}},
    {"opOffRanged_double_d1_s0_c3", {}},
    {"opOffRanged_float_d1_s1_c3", {}},
    {"opOffRanged_double_d1_s1_c3", {}},
    {"opClampMax_float_d1_s0_c1", {}},
    {"opClampMax_double_d1_s0_c1", {}},
    {"opClampMin_float_d1_s0_c1", {}},
    {"opClampMin_double_d1_s0_c1", {}},
    {"opMax_float_d1_s1_c0", {}},
    {"opMax_double_d1_s1_c0", {}},
    {"opMin_float_d1_s1_c0", {}},
    {"opMin_double_d1_s1_c0", {}},
    {"opMaxAbs_float_d1_s2_c0", {}},
    {"opMaxAbs_double_d1_s2_c0", {}},
    {"opMaxAbs_float_d1_s1_c0", {}},
    {"opMaxAbs_double_d1_s1_c0", {}},
    {"opAbsMax_float_d1_s2_c0", {}},
    {"opAbsMax_double_d1_s2_c0", {}},
    {"opAbsMax_float_d1_s1_c0", {}},
    {"opAbsMax_double_d1_s1_c0", {}},
    {"opAbsCopy_float_d1_s1_c0", {}},
    {"opAbsCopy_double_d1_s1_c0", {}},
    {"opAbsInplace_float_d1_s0_c0", {}},
    {"opAbsInplace_double_d1_s0_c0", {}},
    {"opSign_float_d1_s1_c0", {}},
    {"opSign_double_d1_s1_c0", {}},
    {"opClear_float_d1_s0_c0", {}},
    {"opClear_double_d1_s0_c0", {}},
    {"opAddScaled_df1_sd1_cf1", {}},
    {"opAddScaled_dd1_sf1_cf1", {}},
    {"opVu_float_d1_s0_c0_o1", {}},
    {"opVu_double_d1_s0_c0_o1", {}},
    {"opGainVu_float_d1_s0_c2_o1", {}},
    {"opGainVu_double_d1_s0_c2_o1", {}},
    {"opGainVu_float_d1_s0_c1_o1", {}},
    {"opGainVu_double_d1_s0_c1_o1", {}},
};

// Constant initialisation gives this its value before any initialiser runs, so none can reset it
// after the early bind. Nothing here sets it back to 0.
constinit uint8_t ready = 0;

}  // namespace

void VectorLibrary::bind() {
  if (ready != 0) {
    return;
  }
  // Zeroed first, so a call that fills in nothing leaves version 0 and a null name, which the
  // check below rejects.
  DSP::RedeveVoz::LibraryInfo info{};
  DSP::RedeveVoz::redeveVozraryInfo(&info, -1);
  // The null test must precede strcmp. Returning here leaves the table untouched.
  if (info.version != 1 || info.name == nullptr || std::strcmp(info.name, "vectorcall") != 0) {
    return;
  }
  // Stops at the first refusal, and the entries before it stay filled: a refusal at index 26
  // leaves 0 to 25 bound while ready is still 0. The next call starts again from the first entry.
  for (VectorOpTableEntryRaw& entry : operationTable) {
    if (!DSP::RedeveVoz::redeveVozraryBindFunction(&entry, -1)) {
      return;
    }
  }
  // Reached only when every entry was accepted, so a partly bound table is never reported as
  // ready.
  ready = 1;
}

bool VectorLibrary::isReady() { return ready != 0; }

// Indices follow the order of the table, from 0 to 81; -1 and 82 both answer null. The pointer
// refers to the table itself, so it stays valid and shows a binding made later.
const VectorOpTableEntryRaw* VectorLibrary::getEntry(int index) {
  return index >= 0 && index < kOperationCount ? &operationTable[index] : nullptr;
}

namespace {

// Bound ahead of the ordinary static initialisers, and so before the
// framework's constant identifiers are defined. Priorities below this one are
// left for initialisers that must run earlier still (tests that set the
// library up before it is bound).
struct BindAtStartUp {
  BindAtStartUp() { VectorLibrary::bind(); }
};
// Lower numbers run first: an initialiser at 101 can still prepare the library, while objects
// without a priority come after this one and find the binding already attempted. The object holds
// no data; only its construction matters.
__attribute__((init_priority(200))) const BindAtStartUp bindAtStartUp;

}  // namespace

}  // namespace QEL
