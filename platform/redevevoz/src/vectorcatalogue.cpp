/*
 * Maps an operation's text name to a fixed position and to the type-erased pointer of the template
 * instance that carries it out. A bind first looks the name up, then uses the resulting position
 * to fetch the row, and both steps read the same table, built once and constant afterwards. Rows 0
 * to 17 carry code; from row 18 on the pointer is null, which marks a name that is known but has
 * no code here.
 */
#include "vectorcatalogue.h"

#include <cstring>
#include <functional>

#include "vectoroperations.h"

namespace DSP::RedeveVoz {

namespace {

using namespace VectorOperations;

// Callers cast the pointer back to the operation's own type before calling it.
template <class Function>
void (*code(Function* function))() {
  // Erasing the signature lets operations with different parameters share one column. C++
  // guarantees that a function pointer cast to another function type and back is unchanged, but
  // calling it through the erased type is undefined.
  return reinterpret_cast<void (*)()>(function);
}

// Made on first use: callers bind from their static initialisers, and the
// casts keep the table out of constant initialisation.
const VectorCatalogue::Row* rows() {
  // A row's position is the index that a bind reports, so inserting or reordering rows renumbers
  // the ones after it. The array length is fixed by kOperationCount: a surplus row does not
  // compile, while a shortfall would leave zeroed rows whose null name find would hand to strcmp.
  // Initialisation of a function-local static is thread-safe, so concurrent first binds are fine.
  static const VectorCatalogue::Row table[VectorCatalogue::kOperationCount] = {
      {"opSet_float_d1_c1_num", code(&set<float>)},
      {"opSet_double_d1_c1_num", code(&set<double>)},
      {"opCopy_float_d1_s1_num", code(&copy<float, float>)},
      {"opCopy_double_d1_s1_num", code(&copy<double, double>)},
      {"opAddInplace_float_d1_s1_num", code(&inplace<float, std::plus<float>>)},
      {"opAddInplace_double_d1_s1_num", code(&inplace<double, std::plus<double>>)},
      {"opSubInplace_float_d1_s1_num", code(&inplace<float, std::minus<float>>)},
      {"opSubInplace_double_d1_s1_num", code(&inplace<double, std::minus<double>>)},
      {"opMulInplace_float_d1_s1_num", code(&inplace<float, std::multiplies<float>>)},
      {"opMulInplace_double_d1_s1_num", code(&inplace<double, std::multiplies<double>>)},
      {"opAddCopy_float_d1_s1_s2_num", code(&combine<float, std::plus<float>>)},
      {"opAddCopy_double_d1_s1_s2_num", code(&combine<double, std::plus<double>>)},
      {"opSubCopy_float_d1_s1_s2_num", code(&combine<float, std::minus<float>>)},
      {"opSubCopy_double_d1_s1_s2_num", code(&combine<double, std::minus<double>>)},
      {"opMulCopy_float_d1_s1_s2_num", code(&combine<float, std::multiplies<float>>)},
      {"opMulCopy_double_d1_s1_s2_num", code(&combine<double, std::multiplies<double>>)},
      {"opFloatToDouble_d1_s1_num", code(&copy<double, float>)},
      {"opDoubleToFloat_d1_s1_num", code(&copy<float, double>)},
      {"opFloatToDoubleGain_d1_s1_c1_num", nullptr},
      {"opDoubleToFloatGain_d1_s1_c1_num", nullptr},
      {"opMulConstConst_float_d1_s1_c1", nullptr},
      {"opMulConstConst_double_d1_s1_c1", nullptr},
      {"opMulConst_float_d1_s0_c1", nullptr},
      {"opMulConst_double_d1_s0_c1", nullptr},
      {"opAddConst_float_d1_s0_c1", nullptr},
      {"opAddConst_double_d1_s0_c1", nullptr},
      {"opBlend_float_d1_s0_c2", nullptr},
      {"opBlend_double_d1_s0_c2", nullptr},
      {"opBlendCopy_float_d1_s1_c2", nullptr},
      {"opBlendCopy_double_d1_s1_c2", nullptr},
      {"opRamp_float_d1_s0_c2", nullptr},
      {"opRamp_double_d1_s0_c2", nullptr},
      {"opAddBlended_float_d1_s1_c2", nullptr},
      {"opAddBlended_double_d1_s1_c2", nullptr},
      {"opAddScaled_float_d1_s1_c1", nullptr},
      {"opAddScaled_double_d1_s1_c1", nullptr},
      {"opAddScaled_float_d1_s2_c1", nullptr},
      {"opAddScaled_double_d1_s2_c1", nullptr},
      {"opAddScaled_float_d1_s2_c2", nullptr},
      {"opAddScaled_double_d1_s2_c2", nullptr},
      {"opAddScale_float_d1_s2_c1", nullptr},
      {"opAddScale_double_d1_s2_c1", nullptr},
      {"opSubScale_float_d1_s2_c1", nullptr},
      {"opSubScale_double_d1_s2_c1", nullptr},
      {"opComplement_float_d1_s0_c1", nullptr},
      {"opComplement_double_d1_s0_c1", nullptr},
      {"opOffRanged_float_d1_s0_c3", nullptr},
      {"opOffRanged_double_d1_s0_c3", nullptr},
      {"opOffRanged_float_d1_s1_c3", nullptr},
      {"opOffRanged_double_d1_s1_c3", nullptr},
      {"opClampMax_float_d1_s0_c1", nullptr},
      {"opClampMax_double_d1_s0_c1", nullptr},
      {"opClampMin_float_d1_s0_c1", nullptr},
      {"opClampMin_double_d1_s0_c1", nullptr},
      {"opMax_float_d1_s1_c0", nullptr},
      {"opMax_double_d1_s1_c0", nullptr},
      {"opMin_float_d1_s1_c0", nullptr},
      {"opMin_double_d1_s1_c0", nullptr},
      {"opMaxAbs_float_d1_s2_c0", nullptr},
      {"opMaxAbs_double_d1_s2_c0", nullptr},
      {"opMaxAbs_float_d1_s1_c0", nullptr},
      {"opMaxAbs_double_d1_s1_c0", nullptr},
      {"opAbsMax_float_d1_s2_c0", nullptr},
      {"opAbsMax_double_d1_s2_c0", nullptr},
      {"opAbsMax_float_d1_s1_c0", nullptr},
      {"opAbsMax_double_d1_s1_c0", nullptr},
      {"opAbsCopy_float_d1_s1_c0", nullptr},
      {"opAbsCopy_double_d1_s1_c0", nullptr},
      {"opAbsInplace_float_d1_s0_c0", nullptr},
      {"opAbsInplace_double_d1_s0_c0", nullptr},
      {"opSign_float_d1_s1_c0", nullptr},
      {"opSign_double_d1_s1_c0", nullptr},
      {"opClear_float_d1_s0_c0", nullptr},
      {"opClear_double_d1_s0_c0", nullptr},
      {"opAddScaled_df1_sd1_cf1", nullptr},
      {"opAddScaled_dd1_sf1_cf1", nullptr},
      {"opVu_float_d1_s0_c0_o1", nullptr},
      {"opVu_double_d1_s0_c0_o1", nullptr},
      {"opGainVu_float_d1_s0_c2_o1", nullptr},
      {"opGainVu_double_d1_s0_c2_o1", nullptr},
      {"opGainVu_float_d1_s0_c1_o1", nullptr},
      {"opGainVu_double_d1_s0_c1_o1", nullptr},
  };
  return table;
}

}  // namespace

int VectorCatalogue::find(const char* name) {
  if (name == nullptr) {
    return -1;
  }
  // Names must match whole and case for case, and the first match wins, so a repeated name would
  // hide its later row. For example, "opCopy_float_d1_s1_num" fails against rows 0 and 1 and
  // returns 2; an unknown name costs all 82 comparisons.
  for (int index = 0; index < kOperationCount; ++index) {
    if (std::strcmp(rows()[index].name, name) == 0) {
      return index;
    }
  }
  return -1;
}

// No bounds check is made here, so a -1 from find must be rejected before the call. The reference
// stays valid until the table's static lifetime ends, and the names it points to are string
// literals.
const VectorCatalogue::Row& VectorCatalogue::row(int index) { return rows()[index]; }

}  // namespace DSP::RedeveVoz
