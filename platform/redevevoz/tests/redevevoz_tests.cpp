// The DSP vector library: its information, binding by name, the code it
// carries and the faults tests can make it show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qel/redevevoz.h"

namespace DSP::RedeveVoz {
namespace {

// Value-initialisation zeroes the bound bytes, which is the state that isUntouched compares
// against.
VectorOpTableEntryRaw entryNamed(const char* name) {
  VectorOpTableEntryRaw entry{};
  entry.name = name;
  return entry;
}

bool isUntouched(const VectorOpTableEntryRaw& entry) {
  static const unsigned char zeros[sizeof entry.bound] = {};
  return std::memcmp(entry.bound, zeros, sizeof zeros) == 0;
}

// Function must be the exact signature of the named operation, since the cast back is unchecked
// and a mismatch would make the call undefined. Null comes back both for a refused bind and for a
// catalogued operation without code, so callers assert on the result before using it.
template <class Function>
Function* bind(const char* name) {
  VectorOpTableEntryRaw entry = entryNamed(name);
  if (!redeveVozraryBindFunction(&entry, kBestLevel)) {
    return nullptr;
  }
  return reinterpret_cast<Function*>(boundOperationOf(entry).function);
}

// Every test leaves the library without a fault.
class RedeveVozTest : public testing::Test {
 protected:
  // The fault lives in a process-wide object, so one left set would leak into later tests.
  // Clearing it here also covers a test that an ASSERT ended early.
  void TearDown() override { Testing::redeveVozSetFault(Testing::kNoFault, nullptr); }
};

TEST_F(RedeveVozTest, InformationNamesTheLibraryAndResolvesTheLevel) {
  struct Case {
    int requested;
    int32_t resolved;
  };
  // Both named levels resolve to the portable one, while 1 and -2 stand for levels that cannot be
  // provided and report -1.
  for (const Case& testCase : {Case{kBestLevel, kPortableLevel}, Case{kPortableLevel, kPortableLevel}, Case{1, -1},
                               Case{-2, -1}}) {
    // The starting values differ from every expected result, so a field that the call failed to
    // write would show up.
    LibraryInfo info{0xFFFF, 99, nullptr};
    redeveVozraryInfo(&info, testCase.requested);
    EXPECT_EQ(info.version, 1u);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, "vectorcall");
    EXPECT_EQ(info.level, testCase.resolved) << testCase.requested;
  }
  redeveVozraryInfo(nullptr, kBestLevel);  // ignored, no crash
}

TEST_F(RedeveVozTest, BindFillsTheEntryWithTheCataloguedOperation) {
  struct Case {
    const char* name;
    int32_t index;
    bool carriesCode;
  };
  // Positions 0 and 17 are the ends of the range with code, 20 and 75 lie in the range without it,
  // and 81 is the last row. A missing implementation still binds with true; only the function
  // pointer is null.
  for (const Case& testCase : {Case{"opSet_float_d1_c1_num", 0, true}, Case{"opDoubleToFloat_d1_s1_num", 17, true},
                               Case{"opMulConstConst_float_d1_s1_c1", 20, false},
                               Case{"opAddScaled_dd1_sf1_cf1", 75, false},
                               Case{"opGainVu_double_d1_s0_c1_o1", 81, false}}) {
    // A copy of the name: the library must match by text, not by address.
    const std::string name = testCase.name;
    VectorOpTableEntryRaw entry = entryNamed(name.c_str());
    ASSERT_TRUE(redeveVozraryBindFunction(&entry, kBestLevel)) << testCase.name;
    const BoundOperation operation = boundOperationOf(entry);
    EXPECT_STREQ(operation.name, testCase.name);
    EXPECT_EQ(operation.index, testCase.index) << testCase.name;
    EXPECT_EQ(operation.level, kPortableLevel);
    EXPECT_EQ(operation.function != nullptr, testCase.carriesCode) << testCase.name;
    // Nothing beyond the record is written.
    for (size_t i = sizeof(BoundOperation); i < sizeof entry.bound; ++i) {
      ASSERT_EQ(entry.bound[i], 0) << testCase.name << " byte " << i;
    }
  }
}

TEST_F(RedeveVozTest, RefusedBindsLeaveTheEntryUntouched) {
  // Near misses of a real name: a lower-case s, a missing suffix, an empty string and a trailing
  // space. They fail because matching is by the whole text, without folding case or trimming.
  for (const char* name : {"opset_float_d1_c1_num", "opSet_float_d1_c1", "", "opSet_float_d1_c1_num "}) {
    VectorOpTableEntryRaw entry = entryNamed(name);
    EXPECT_FALSE(redeveVozraryBindFunction(&entry, kBestLevel)) << '"' << name << '"';
    EXPECT_TRUE(isUntouched(entry)) << name;
  }
  VectorOpTableEntryRaw nameless = entryNamed(nullptr);
  EXPECT_FALSE(redeveVozraryBindFunction(&nameless, kBestLevel));
  EXPECT_TRUE(isUntouched(nameless));

  // The name is a catalogued one, so the level alone can cause this refusal: 2 resolves to -1.
  VectorOpTableEntryRaw unavailableLevel = entryNamed("opSet_float_d1_c1_num");
  EXPECT_FALSE(redeveVozraryBindFunction(&unavailableLevel, 2));
  EXPECT_TRUE(isUntouched(unavailableLevel));

  EXPECT_FALSE(redeveVozraryBindFunction(nullptr, kBestLevel));
}

TEST_F(RedeveVozTest, BoundFloatOperationsCompute) {
  const std::vector<float> a = {1.5f, -2.0f, 4.0f, 0.25f};
  const std::vector<float> b = {2.0f, 3.0f, -1.0f, 8.0f};
  const int count = static_cast<int>(a.size());

  using Inplace = void(float*, const float*, int);
  struct InplaceCase {
    const char* name;
    std::vector<float> expected;
  };
  // The inputs and results are exactly representable in float, so comparing with == is sound.
  // Subtraction also pins the operand order: 1.5 - 2.0 gives -0.5, where swapped operands would
  // give 0.5.
  for (const InplaceCase& testCase : {InplaceCase{"opAddInplace_float_d1_s1_num", {3.5f, 1.0f, 3.0f, 8.25f}},
                                      InplaceCase{"opSubInplace_float_d1_s1_num", {-0.5f, -5.0f, 5.0f, -7.75f}},
                                      InplaceCase{"opMulInplace_float_d1_s1_num", {3.0f, -6.0f, -4.0f, 2.0f}},
                                      InplaceCase{"opCopy_float_d1_s1_num", b}}) {
    Inplace* operation = bind<Inplace>(testCase.name);
    ASSERT_NE(operation, nullptr) << testCase.name;
    // The operation overwrites its destination, so each case starts from a fresh copy of a.
    std::vector<float> destination = a;
    operation(destination.data(), b.data(), count);
    EXPECT_EQ(destination, testCase.expected) << testCase.name;
  }

  using Combine = void(float*, const float*, const float*, int);
  struct CombineCase {
    const char* name;
    std::vector<float> expected;
  };
  for (const CombineCase& testCase : {CombineCase{"opAddCopy_float_d1_s1_s2_num", {3.5f, 1.0f, 3.0f, 8.25f}},
                                      CombineCase{"opSubCopy_float_d1_s1_s2_num", {-0.5f, -5.0f, 5.0f, -7.75f}},
                                      CombineCase{"opMulCopy_float_d1_s1_s2_num", {3.0f, -6.0f, -4.0f, 2.0f}}}) {
    Combine* operation = bind<Combine>(testCase.name);
    ASSERT_NE(operation, nullptr) << testCase.name;
    // One element more than count, holding 7, acts as a guard that a write past the end would
    // change.
    std::vector<float> destination(a.size() + 1, 7.0f);
    operation(destination.data(), a.data(), b.data(), count);
    EXPECT_EQ(std::vector<float>(destination.begin(), destination.end() - 1), testCase.expected) << testCase.name;
    EXPECT_EQ(destination.back(), 7.0f) << testCase.name << ": wrote past the count";
  }

  auto* set = bind<void(float*, float, int)>("opSet_float_d1_c1_num");
  ASSERT_NE(set, nullptr);
  // A count of 3 over four elements must leave the final 4 alone.
  std::vector<float> filled = {1, 2, 3, 4};
  set(filled.data(), 9.5f, 3);
  EXPECT_EQ(filled, (std::vector<float>{9.5f, 9.5f, 9.5f, 4}));
}

TEST_F(RedeveVozTest, BoundDoubleAndConvertingOperationsCompute) {
  auto* add = bind<void(double*, const double*, int)>("opAddInplace_double_d1_s1_num");
  ASSERT_NE(add, nullptr);
  // These values need real double arithmetic: 1e300 is beyond float's range, and 0.1 + 0.2 would
  // come out differently if rounded to float.
  std::vector<double> sums = {1e300, 0.1, -3};
  const std::vector<double> addends = {1e300, 0.2, 3};
  add(sums.data(), addends.data(), 3);
  EXPECT_EQ(sums, (std::vector<double>{2e300, 0.1 + 0.2, 0}));

  auto* widen = bind<void(double*, const float*, int)>("opFloatToDouble_d1_s1_num");
  auto* narrow = bind<void(float*, const double*, int)>("opDoubleToFloat_d1_s1_num");
  ASSERT_NE(widen, nullptr);
  ASSERT_NE(narrow, nullptr);
  const std::vector<float> floats = {0.1f, -1e30f, 3.0f};
  std::vector<double> doubles(3);
  widen(doubles.data(), floats.data(), 3);
  // Widening keeps the float's already rounded value, so the expectation is double(0.1f) and not
  // 0.1. As each float has an exact double, narrowing again must return the original values.
  EXPECT_EQ(doubles, (std::vector<double>{double(0.1f), double(-1e30f), 3.0}));
  std::vector<float> back(3);
  narrow(back.data(), doubles.data(), 3);
  EXPECT_EQ(back, floats);
}

TEST_F(RedeveVozTest, NoCountOrNullArraysWriteNothing) {
  auto* add = bind<void(float*, const float*, const float*, int)>("opAddCopy_float_d1_s1_s2_num");
  ASSERT_NE(add, nullptr);
  std::vector<float> destination = {5, 5};
  const std::vector<float> source = {1, 1};
  // Counts of 0 and -4 never enter the loop, and a null array returns before it, so both fives
  // survive all four calls.
  add(destination.data(), source.data(), source.data(), 0);
  add(destination.data(), source.data(), source.data(), -4);
  add(destination.data(), nullptr, source.data(), 2);
  add(nullptr, source.data(), source.data(), 2);
  EXPECT_EQ(destination, (std::vector<float>{5, 5}));
}

TEST_F(RedeveVozTest, FaultsMisreportTheLibraryOrRefuseOneOperation) {
  LibraryInfo info{};
  // Each call replaces the earlier fault, so the steps below need no reset between them; the wrong
  // version shows as 1 + 1 = 2 while the name stays correct.
  Testing::redeveVozSetFault(Testing::kWrongVersion, nullptr);
  redeveVozraryInfo(&info, kBestLevel);
  EXPECT_EQ(info.version, 2u);
  EXPECT_STREQ(info.name, "vectorcall");

  Testing::redeveVozSetFault(Testing::kWrongName, nullptr);
  redeveVozraryInfo(&info, kBestLevel);
  EXPECT_EQ(info.version, 1u);
  EXPECT_STREQ(info.name, "vectorcall-test");

  // This operation has no code but binds normally, so the refusal can only come from the fault.
  // Its double variant still binds, which shows that the whole name is compared.
  Testing::redeveVozSetFault(Testing::kRefuseOperation, "opRamp_float_d1_s0_c2");
  redeveVozraryInfo(&info, kBestLevel);
  EXPECT_EQ(info.version, 1u);
  EXPECT_STREQ(info.name, "vectorcall");
  VectorOpTableEntryRaw refused = entryNamed("opRamp_float_d1_s0_c2");
  EXPECT_FALSE(redeveVozraryBindFunction(&refused, kBestLevel));
  EXPECT_TRUE(isUntouched(refused));
  VectorOpTableEntryRaw neighbour = entryNamed("opRamp_double_d1_s0_c2");
  EXPECT_TRUE(redeveVozraryBindFunction(&neighbour, kBestLevel));

  Testing::redeveVozSetFault(Testing::kNoFault, nullptr);
  // The entry refused above now binds with the same name, so a refusal leaves nothing behind once
  // the fault is cleared.
  EXPECT_TRUE(redeveVozraryBindFunction(&refused, kBestLevel));
}

}  // namespace
}  // namespace DSP::RedeveVoz
