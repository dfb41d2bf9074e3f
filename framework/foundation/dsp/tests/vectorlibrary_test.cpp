// The binding of the DSP vector library at start-up. Failing libraries are
// shown in child processes (death tests that start the test program afresh),
// told through the environment which fault the library is to show before the
// binding's own static initialiser runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/dsp/vectorlibrary.h"

namespace QEL {
namespace {

namespace RedeveVoz = DSP::RedeveVoz;

// Carries the fault from the parent test, where FaultVariable sets it, to the child, where
// FaultFromEnvironment reads it at start-up.
constexpr const char* kFaultVariable = "GEARBAY_TEST_VECTOR_FAULT";

// "version", "name" or "refuse:<operation name>".
struct FaultFromEnvironment {
  // Also runs in the parent process; with the variable unset, or set to a text not known here, no
  // fault is arranged.
  FaultFromEnvironment() {
    const char* fault = std::getenv(kFaultVariable);
    if (fault == nullptr) {
      return;
    }
    if (std::strcmp(fault, "version") == 0) {
      RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kWrongVersion, nullptr);
    } else if (std::strcmp(fault, "name") == 0) {
      RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kWrongName, nullptr);
    } else if (std::strncmp(fault, "refuse:", 7) == 0) {
      // Skips the seven characters of the prefix, so "refuse:opCopy_float_d1_s1_num" hands over
      // just the operation's name.
      RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kRefuseOperation, fault + 7);
    }
  }
};
// Lower priorities run first, so 101 puts this ahead of the binding's initialiser at 200. Without
// that order the library would be bound before the fault is set.
__attribute__((init_priority(101))) const FaultFromEnvironment faultFromEnvironment;

bool isFilled(const RedeveVoz::VectorOpTableEntryRaw& entry) {
  return RedeveVoz::boundOperationOf(entry).name != nullptr;
}

// There are 82 operations, so a number of filled entries cannot be mistaken for either code, and
// both fit in an exit status.
constexpr int kReadyCode = 100;
constexpr int kGapCode = 101;

// The state of the table as an exit code: kReadyCode when ready; else the
// number of filled entries, which must all come first (kGapCode otherwise).
int tableState() {
  if (VectorLibrary::isReady()) {
    return kReadyCode;
  }
  int filled = 0;
  // The bound is tested first because getEntry answers null at kOperationCount, which must not be
  // dereferenced.
  while (filled < VectorLibrary::kOperationCount && isFilled(*VectorLibrary::getEntry(filled))) {
    ++filled;
  }
  for (int index = filled; index < VectorLibrary::kOperationCount; ++index) {
    if (isFilled(*VectorLibrary::getEntry(index))) {
      return kGapCode;
    }
  }
  return filled;
}

// Sets the fault variable for the children started while it lives.
class FaultVariable {
 public:
  explicit FaultVariable(const char* fault) {
    // A null fault leaves the environment alone, which gives the child a normal start.
    if (fault != nullptr) {
      setenv(kFaultVariable, fault, 1);
    }
  }
  // A copy's destructor would unset the variable while the first object still needs it.
  FaultVariable(const FaultVariable&) = delete;
  FaultVariable& operator=(const FaultVariable&) = delete;
  ~FaultVariable() { unsetenv(kFaultVariable); }
};

TEST(VectorLibraryBinding, EveryOperationIsBoundAtStartUp) {
  ASSERT_TRUE(VectorLibrary::isReady());
  for (int index = 0; index < VectorLibrary::kOperationCount; ++index) {
    const RedeveVoz::VectorOpTableEntryRaw* entry = VectorLibrary::getEntry(index);
    ASSERT_NE(entry, nullptr);
    const RedeveVoz::BoundOperation operation = RedeveVoz::boundOperationOf(*entry);
    ASSERT_NE(operation.name, nullptr) << entry->name;
    // The library reports its own name and index for the bound code, which shows that each entry
    // got the operation it asked for and not a neighbour's.
    EXPECT_STREQ(operation.name, entry->name);
    EXPECT_EQ(operation.index, index) << entry->name;
  }
  EXPECT_STREQ(VectorLibrary::getEntry(0)->name, "opSet_float_d1_c1_num");
  EXPECT_STREQ(VectorLibrary::getEntry(74)->name, "opAddScaled_df1_sd1_cf1");
  EXPECT_STREQ(VectorLibrary::getEntry(81)->name, "opGainVu_double_d1_s0_c1_o1");
  EXPECT_EQ(VectorLibrary::getEntry(-1), nullptr);
  EXPECT_EQ(VectorLibrary::getEntry(VectorLibrary::kOperationCount), nullptr);
}

TEST(VectorLibraryBinding, BoundEntryCallsTheLibrarysCode) {
  const RedeveVoz::VectorOpTableEntryRaw* entry = VectorLibrary::getEntry(14);
  ASSERT_STREQ(entry->name, "opMulCopy_float_d1_s1_s2_num");
  // The function is stored without its type, so this cast has to match the operation's real
  // parameters: destination, two sources and a count. The products 8, -15 and 4 are exact in
  // float, so they can be compared for equality.
  auto* multiply = reinterpret_cast<void (*)(float*, const float*, const float*, int)>(
      RedeveVoz::boundOperationOf(*entry).function);
  ASSERT_NE(multiply, nullptr);
  const std::vector<float> a = {2, -3, 0.5f};
  const std::vector<float> b = {4, 5, 8};
  std::vector<float> product(3);
  multiply(product.data(), a.data(), b.data(), 3);
  EXPECT_EQ(product, (std::vector<float>{8, -15, 4}));
}

TEST(VectorLibraryBinding, ASecondBindLeavesABoundTableAlone) {
  ASSERT_TRUE(VectorLibrary::isReady());
  std::vector<unsigned char> before;
  for (int index = 0; index < VectorLibrary::kOperationCount; ++index) {
    const auto* entry = VectorLibrary::getEntry(index);
    before.insert(before.end(), entry->bound, entry->bound + sizeof entry->bound);
  }
  // The library would now refuse; a bind that asked it again would notice.
  RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kWrongVersion, nullptr);
  VectorLibrary::bind();
  // The fault is process-wide and must be cleared again for tests that run later in this process.
  RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kNoFault, nullptr);

  EXPECT_TRUE(VectorLibrary::isReady());
  std::vector<unsigned char> after;
  for (int index = 0; index < VectorLibrary::kOperationCount; ++index) {
    const auto* entry = VectorLibrary::getEntry(index);
    after.insert(after.end(), entry->bound, entry->bound + sizeof entry->bound);
  }
  EXPECT_TRUE(before == after);
}

struct StartUpCase {
  const char* name;
  const char* fault;  // null: none
  int state;          // tableState() of the child after start-up
};

// Lets the test framework print a case by its name.
void PrintTo(const StartUpCase& testCase, std::ostream* out) { *out << testCase.name; }

class VectorLibraryStartUp : public testing::TestWithParam<StartUpCase> {};

TEST_P(VectorLibraryStartUp, TheChildStartsWithTheExpectedTable) {
  // The threadsafe style starts the program afresh, so the static initialisers run again with the
  // variable set. A merely forked child would inherit the table already bound in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const StartUpCase& testCase = GetParam();
  // Has to live until the child has been started, as the child receives the environment at that
  // moment.
  FaultVariable variable(testCase.fault);
  // The table is examined in the child. _Exit ends it at once with that code, without running
  // static destructors.
  EXPECT_EXIT(std::_Exit(tableState()), testing::ExitedWithCode(testCase.state), "");
}

// A wrong version or name is noticed before any entry is filled, hence 0. Refusing the operation
// at index 26 leaves entries 0 to 25 filled, and refusing the last one leaves 81.
INSTANTIATE_TEST_SUITE_P(
    Faults, VectorLibraryStartUp,
    testing::Values(StartUpCase{"NoFault", nullptr, kReadyCode},
                    StartUpCase{"WrongVersion", "version", 0},
                    StartUpCase{"WrongName", "name", 0},
                    StartUpCase{"FirstOperationRefused", "refuse:opSet_float_d1_c1_num", 0},
                    StartUpCase{"RefusedHalfWay", "refuse:opBlend_float_d1_s0_c2", 26},
                    StartUpCase{"LastOperationRefused", "refuse:opGainVu_double_d1_s0_c1_o1", 81}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(VectorLibraryStartUpRetry, AFailedBindingIsTriedAgainInFull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FaultVariable variable("refuse:opBlend_float_d1_s0_c2");
  // The child starts with a partly filled table, clears the fault and binds again. Exit code 1
  // marks a start-up that did not fail, so that the test cannot pass without having seen a retry.
  EXPECT_EXIT(
      {
        const bool failedAtStartUp = !VectorLibrary::isReady();
        RedeveVoz::Testing::redeveVozSetFault(RedeveVoz::Testing::kNoFault, nullptr);
        VectorLibrary::bind();
        std::_Exit(failedAtStartUp ? tableState() : 1);
      },
      testing::ExitedWithCode(kReadyCode), "");
}

}  // namespace
}  // namespace QEL
