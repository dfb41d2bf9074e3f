/*
 * Feeds processing instructions to ConditionEvaluator::evaluate and compares the skip flag it
 * leaves behind. The flag goes in as well as out, because "nested:", "not:" and unknown targets
 * build on its earlier state. Most cases are table rows that run through one parameterized test;
 * the language and the definitions have tests of their own. The platform rows hold for a 64-bit
 * Windows build and the configuration rows for a release build, so another build needs other
 * expectations.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/settings/skinconditions.h"

namespace QEL {
namespace {

// One instruction with the flag before and after it; true means that the content is being skipped.
struct ConditionCase {
  bool skipBefore;
  const char* target;
  const char* data;
  bool skipAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConditionCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ConditionCase& c, std::ostream* os) {
  *os << (c.skipBefore ? "skipping" : "reading") << " <?" << c.target << " " << c.data << "?>";
}

bool evaluate(bool skipBefore, const char* target, const char* data) {
  bool skip = skipBefore;
  // The strings are named variables so that the objects passed to evaluate live until it returns.
  const String targetText(target);
  const String dataText(data);
  ConditionEvaluator::evaluate(skip, targetText.object(), dataText.object());
  return skip;
}

// Needs no setup; it exists so that the groups of rows below can share one test body.
class SkinConditionTable : public testing::TestWithParam<ConditionCase> {};

TEST_P(SkinConditionTable, SetsTheSkipFlag) {
  const ConditionCase& c = GetParam();
  EXPECT_EQ(evaluate(c.skipBefore, c.target, c.data), c.skipAfter);
}

// The platform's name is searched in the data, not the reverse: "mac win" contains "win" and is
// read, while "win" does not contain "win_x64" and is skipped. The desktop_platform data is
// compared as text, so "0" skips but "00" reads. Empty data closes the block and clears the flag.
INSTANTIATE_TEST_SUITE_P(
    Platform, SkinConditionTable,
    testing::Values(ConditionCase{false, "platform", "win", false}, ConditionCase{false, "platform", "mac", true},
                    ConditionCase{false, "platform", "mac win", false},  // a substring anywhere
                    ConditionCase{false, "platform", "linux", true},
                    ConditionCase{true, "platform", "", false},  // the closing instruction ends a skipped block
                    ConditionCase{false, "platform", "Win", true},  // case matters
                    ConditionCase{false, "platform_arch", "win_x64", false},
                    ConditionCase{false, "platform_arch", "win_x86", true},
                    ConditionCase{false, "platform_arch", "win", true},
                    ConditionCase{true, "platform_arch", "", false},
                    ConditionCase{false, "platform64", "0", true}, ConditionCase{false, "platform64", "1", false},
                    ConditionCase{true, "platform64", "", false},
                    ConditionCase{false, "desktop_platform", "0", true},
                    ConditionCase{false, "desktop_platform", "1", false},
                    ConditionCase{false, "desktop_platform", "00", false}));

// In contrast to the platform names, case does not matter here, but the whole text has to match.
INSTANTIATE_TEST_SUITE_P(
    Configuration, SkinConditionTable,
    testing::Values(ConditionCase{false, "config", "release", false}, ConditionCase{false, "config", "RELEASE", false},
                    ConditionCase{false, "config", "Release", false}, ConditionCase{false, "config", "debug", true},
                    ConditionCase{false, "config", "release debug", true},  // equality, not a substring
                    ConditionCase{true, "config", "", false}));

// With "nested:" a flag that is already set stays set, even on the closing instruction, so an
// inner block cannot end the outer skip. "not:" inverts the outcome: "win" would give false and
// becomes true. In "not:nested:platform" the rest after "not:" names no condition, so the incoming
// flag is merely inverted, from false to true and from true to false.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, SkinConditionTable,
    testing::Values(ConditionCase{false, "not:platform", "win", true}, ConditionCase{false, "not:platform", "mac", false},
                    ConditionCase{false, "not:config", "debug", false},
                    // A nested block inside a skipped one stays skipped...
                    ConditionCase{true, "nested:platform", "win", true},
                    ConditionCase{true, "nested:platform", "", true},
                    // ...and acts as the plain condition inside a read one.
                    ConditionCase{false, "nested:platform", "mac", true},
                    ConditionCase{false, "nested:platform", "win", false},
                    ConditionCase{false, "nested:not:platform", "win", true},
                    ConditionCase{true, "nested:not:platform", "mac", true},
                    // The prefixes are read in this order only.
                    ConditionCase{false, "not:nested:platform", "win", true},
                    ConditionCase{true, "not:nested:platform", "win", false}));

// An unknown target passes the flag through, yet a leading "not:" still inverts it: false becomes
// true even though no condition was evaluated.
INSTANTIATE_TEST_SUITE_P(
    UnknownTargets, SkinConditionTable,
    testing::Values(ConditionCase{false, "stylesheet", "x", false}, ConditionCase{true, "stylesheet", "x", true},
                    ConditionCase{false, "Platform", "mac", false},  // target names compare exactly
                    ConditionCase{false, "not:stylesheet", "", true},
                    ConditionCase{true, "not:stylesheet", "", false},
                    ConditionCase{true, "nested:stylesheet", "", true}));

TEST(SkinConditions, LanguageIsFoundAnywhereInTheData) {
  // The language depends on the machine, so the test asks for it instead of assuming one. It is
  // fixed at the first request, which keeps the later calls consistent.
  const std::string language = ConditionEvaluator::currentLanguage();
  ASSERT_FALSE(language.empty());
  EXPECT_FALSE(evaluate(false, "language", language.c_str()));
  EXPECT_FALSE(evaluate(false, "language", ("xx," + language + ",yy").c_str()));
  EXPECT_TRUE(evaluate(false, "language", "0"));
  EXPECT_FALSE(evaluate(true, "language", ""));
  EXPECT_TRUE(evaluate(false, "not:language", language.c_str()));
}

class SkinConditionDefinitions : public testing::Test {
 protected:
  static bool readDefinitions(String& out, const char* section, const char* key) {
    // Answers for one section and key, so an evaluator that asked for anything else would get no
    // definitions and the tests would fail.
    if (std::string(section) != "XML.Parsers" || std::string(key) != "definitions") {
      return false;
    }
    out = String("FEATURE_A;FEATURE_B");
    return true;
  }
  // The reader is static and would stay in place for later tests; null puts the registry back as
  // the source.
  void TearDown() override { ConditionEvaluator::setConfigurationReader(nullptr); }
};

TEST_F(SkinConditionDefinitions, DefinedLooksForTheDataInTheConfiguredDefinitions) {
  ConditionEvaluator::setConfigurationReader(&readDefinitions);
  EXPECT_FALSE(evaluate(false, "defined", "FEATURE_B"));
  // The data is searched in the definitions, the reverse of the platform condition, and without
  // regard to the semicolons: "A;FEATURE" spans both names of "FEATURE_A;FEATURE_B" and still
  // counts as found.
  EXPECT_FALSE(evaluate(false, "defined", "A;FEATURE"));  // any position
  EXPECT_TRUE(evaluate(false, "defined", "FEATURE_C"));
  EXPECT_FALSE(evaluate(true, "defined", ""));
  EXPECT_TRUE(evaluate(false, "not:defined", "FEATURE_A"));
}

TEST_F(SkinConditionDefinitions, WithoutDefinitionsEveryNamedConditionSkips) {
  // No reader is set, so the registry is asked, and it must not define FEATURE_A. The closing
  // instruction clears the flag even then.
  EXPECT_TRUE(evaluate(false, "defined", "FEATURE_A"));
  EXPECT_FALSE(evaluate(true, "defined", ""));
}

}  // namespace
}  // namespace QEL
