// Text variables of a string table: "$NAME" replaced by what is set.
#include <gtest/gtest.h>

#include <string>

#include "qel/locale.h"
#include "qel/text.h"

namespace {

// Works on a clone, so the shared empty string is not written to; the caller owns the result and
// must release it. The -1 stands in for a byte count and takes the text up to its terminator.
QEL::IStringObject* text(const char* value) {
  QEL::IStringObject* object = QELGetEmptyString()->clone();
  object->assignBytes(QEL::kEncodingUtf8, value, -1);
  return object;
}

std::string utf8(const QEL::IStringObject* value) {
  char buffer[256];
  value->writeBytes(QEL::kEncodingUtf8, buffer, sizeof buffer, 0);
  return buffer;
}

TEST(TextVariables, ReplaceTheLongestSetNameAndLeaveOtherDollarsAlone) {
  QEL::IStringTable* table = nullptr;
  ASSERT_EQ(QELGetLocaleManager()->createStringTable(&table, reinterpret_cast<QEL::ModuleRef>(0x7a5)), QEL::kResultOk);
  QEL::ITextVariables* variables = nullptr;
  ASSERT_EQ(table->queryInterface(QEL::ITextVariables::iid, reinterpret_cast<void**>(&variables)), QEL::kResultOk);
  // "APP" is also the beginning of "APPNAME" and "APPVERSION", so a search that stopped at the
  // first fitting name could pick the wrong one.
  const std::pair<const char*, const char*> set[] = {
      {"APPNAME", "Gearbay"}, {"APP", "short"}, {"APPVERSION", "1.1"}, {"COPYYEAR", "2026"}};
  for (const auto& [name, value] : set) {
    QEL::IStringObject* object = text(value);
    EXPECT_EQ(variables->setVariable(name, object), QEL::kResultOk);
    // Released right after the call, so the expansions below work only if the table keeps the
    // value alive itself.
    object->release();
  }
  EXPECT_EQ(variables->setVariable("", nullptr), QEL::kResultFailed);
  EXPECT_EQ(variables->setVariable("APP NAME", nullptr), QEL::kResultFailed);

  // In "$APPX" no longer name fits, so "APP" is replaced and the "X" stays as plain text.
  const std::pair<const char*, const char*> cases[] = {
      {"An instance of $APPNAME is already running.", "An instance of Gearbay is already running."},
      {"$APPNAME $APPVERSION", "Gearbay 1.1"},
      {"$APPNAMES", "GearbayS"},  // the longest set name wins
      {"$APPX", "shortX"},
      {"Costs $5, $UNKNOWN and $", "Costs $5, $UNKNOWN and $"},
      {"© $COPYYEAR Corvel", "© 2026 Corvel"},
  };
  for (const auto& [source, expected] : cases) {
    QEL::IStringObject* input = text(source);
    QEL::IStringObject* expanded = nullptr;
    ASSERT_EQ(variables->expandVariables(&expanded, input), QEL::kResultOk);
    EXPECT_EQ(utf8(expanded), expected) << source;
    expanded->release();
    input->release();
  }
  // Removing a variable leaves its name in the text.
  variables->setVariable("APPNAME", nullptr);
  QEL::IStringObject* input = text("$APPNAME");
  QEL::IStringObject* expanded = nullptr;
  variables->expandVariables(&expanded, input);
  // With "APPNAME" gone, "APP" is the longest set name that fits, which gives "short" followed by
  // the remaining "NAME".
  EXPECT_EQ(utf8(expanded), "shortNAME");
  expanded->release();
  input->release();
  EXPECT_EQ(variables->expandVariables(nullptr, nullptr), QEL::kResultFailed);
  // The queried interface carries a reference of its own, given back in addition to the table's.
  variables->release();
  QELGetLocaleManager()->releaseStringTable(table);
}

}  // namespace
