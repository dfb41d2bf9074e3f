// The locale manager's language and string tables, through the library's
// public entry point as the framework sees them.
#include <gtest/gtest.h>

#include <string>

#include "qel/locale.h"
#include "qel/text.h"

using namespace QEL;

namespace {

// The UTF-8 text of a string object handed out by a table; releases it.
std::string takeText(IStringObject* object) {
  // A null object has no text and nothing to release, so it becomes a marker that a failed
  // comparison can print.
  if (object == nullptr) {
    return "<null>";
  }
  // The result is built as a C string and so ends at the first zero byte; the texts used here fit
  // well within the 256 bytes.
  char buffer[256];
  object->writeBytes(kEncodingUtf8, buffer, sizeof buffer, 0);
  object->release();
  return buffer;
}

// Reads the reference count and leaves it as it was: retain adds one and release returns what
// remains, so a sole owner sees 1, 2, 1. The caller must hold a reference.
uint32_t countOf(IUnknown* unknown) {
  unknown->retain();
  return unknown->release();
}

// Each test gets a table of its own, for a module address no other test uses.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manager->createStringTable(&table, module), kResultOk);
    ASSERT_NE(table, nullptr);
  }
  // A test that gives up its table itself must leave in the field either a table it still holds or
  // null, or the same reference would be given back twice.
  void TearDown() override { manager->releaseStringTable(table); }

  struct Answer {
    tresult result;
    std::string text;
  };
  Answer ask(const char* scope, const char* english) const {
    // Starts as null, so a translate that writes nothing shows up as "<null>" in the answer.
    IStringObject* text = nullptr;
    const tresult result = table->translate(&text, scope, english);
    return {result, takeText(text)};
  }

  ILocaleManager* manager = QELGetLocaleManager();
  // Only the address of this byte counts, as the key of the module; its value is never read.
  char moduleAnchor = 0;
  ModuleRef module = &moduleAnchor;
  IStringTable* table = nullptr;
};

TEST_F(StringTableTest, TranslatesByScopeAndEnglishText) {
  // "Quit" stands under two scopes with different translations, so a lookup that ignored the scope
  // would get one of them wrong.
  const StringTableEntry entries[] = {
      {"Application", "Quit", "Beenden"},
      {"UserOption", "Quit", "Verlassen"},
      {"MultiProgress", "Step %(1) of %(2)", "Schritt %(1) von %(2)"},
      {nullptr, "Cancel", "Abbrechen"},
      {"EULA", "Accept", "Zustimmen \xE2\x9C\x93"},
  };
  ASSERT_EQ(table->addEntries(entries, 5), kResultOk);

  struct Case {
    const char* scope;
    const char* english;
    tresult result;
    const char* text;
  };
  // The entry stored with a null scope is found through "" as well as null. "Quit" is missing
  // under "EULA" although other scopes have it, so there is no fallback between scopes, and "quit"
  // shows that case matters.
  const Case cases[] = {
      {"Application", "Quit", kResultOk, "Beenden"},
      {"UserOption", "Quit", kResultOk, "Verlassen"},
      {"MultiProgress", "Step %(1) of %(2)", kResultOk, "Schritt %(1) von %(2)"},
      {"", "Cancel", kResultOk, "Abbrechen"},
      {nullptr, "Cancel", kResultOk, "Abbrechen"},
      {"EULA", "Accept", kResultOk, "Zustimmen \xE2\x9C\x93"},
      // Missing: the English text comes back, with the answer that lets the
      // caller ask another table.
      {"EULA", "Quit", kTranslationMissing, "Quit"},
      {"Application", "quit", kTranslationMissing, "quit"},
      {"Application", "", kTranslationMissing, ""},
  };
  for (const Case& c : cases) {
    const Answer answer = ask(c.scope, c.english);
    EXPECT_EQ(answer.result, c.result) << (c.scope ? c.scope : "(null)") << "/" << c.english;
    EXPECT_EQ(answer.text, c.text) << (c.scope ? c.scope : "(null)") << "/" << c.english;
  }
}

TEST_F(StringTableTest, ScopeAndTextBoundaryIsNotAmbiguous) {
  // Scope and text joined without a separator would give "abc" for both "ab" + "c" and "a" + "bc",
  // and the second lookup would wrongly succeed.
  const StringTableEntry entry{"ab", "c", "first"};
  ASSERT_EQ(table->addEntries(&entry, 1), kResultOk);
  EXPECT_EQ(ask("a", "bc").result, kTranslationMissing);
  EXPECT_EQ(ask("ab", "c").text, "first");
}

TEST_F(StringTableTest, LaterEntriesReplaceEarlierOnes) {
  const StringTableEntry first{"Application", "Open", "Oeffnen"};
  // The literal is split because a hex escape takes every hex digit that follows, and the "ff" of
  // "ffnen" would be read as part of \x96.
  const StringTableEntry second{"Application", "Open", "\xC3\x96" "ffnen"};
  ASSERT_EQ(table->addEntries(&first, 1), kResultOk);
  ASSERT_EQ(table->addEntries(&second, 1), kResultOk);
  EXPECT_EQ(ask("Application", "Open").text, "\xC3\x96" "ffnen");
}

TEST_F(StringTableTest, BadEntriesAreRefusedAndNothingIsAdded) {
  // The good row comes first on purpose: a table that stored rows while checking them would
  // already hold "Save" when it met the null text.
  const StringTableEntry mixed[] = {
      {"Application", "Save", "Sichern"},
      {"Application", nullptr, "Leer"},
  };
  EXPECT_EQ(table->addEntries(mixed, 2), kResultFailed);
  EXPECT_EQ(ask("Application", "Save").result, kTranslationMissing) << "a refused load adds nothing";

  const StringTableEntry noTranslation{"Application", "Save", nullptr};
  EXPECT_EQ(table->addEntries(&noTranslation, 1), kResultFailed);
  EXPECT_EQ(table->addEntries(nullptr, 1), kResultFailed);
  EXPECT_EQ(table->addEntries(mixed, -1), kResultFailed);
  // With a count of zero there is nothing to read, so the null array that failed with a count of
  // one is accepted.
  EXPECT_EQ(table->addEntries(nullptr, 0), kResultOk);
}

TEST_F(StringTableTest, BadLookupsFailWithoutWriting) {
  IStringObject* untouched = nullptr;
  EXPECT_EQ(table->translate(&untouched, "Application", nullptr), kResultFailed);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(table->translate(nullptr, "Application", "Quit"), kResultFailed);
}

TEST_F(StringTableTest, ModuleTableIsFoundUntilReleased) {
  IStringTable* found = nullptr;
  ASSERT_EQ(manager->getStringTable(&found, module), kResultOk);
  EXPECT_EQ(found, table);
  // getStringTable hands out a reference of its own, to be given back even though the object is
  // the fixture's table.
  found->release();

  char otherAnchor = 0;
  // Starts as non-null, so the check below proves that a miss writes null and does not merely
  // leave the pointer alone.
  found = table;
  EXPECT_EQ(manager->getStringTable(&found, &otherAnchor), kResultFalse);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(manager->getStringTable(nullptr, module), kResultFailed);

  // A table found through the manager outlives the release of its maker.
  ASSERT_EQ(manager->getStringTable(&found, module), kResultOk);
  const StringTableEntry entry{"ZU", "Back", "Zurueck"};
  ASSERT_EQ(table->addEntries(&entry, 1), kResultOk);
  manager->releaseStringTable(table);
  // Only the reference in found is left, so releaseStringTable gave back the caller's reference
  // and the manager's too.
  EXPECT_EQ(countOf(found), 1u);
  IStringTable* again = nullptr;
  EXPECT_EQ(manager->getStringTable(&again, module), kResultFalse);
  IStringObject* text = nullptr;
  EXPECT_EQ(found->translate(&text, "ZU", "Back"), kResultOk);
  EXPECT_EQ(takeText(text), "Zurueck");

  // The fixture's own table for the tear-down.
  table = found;
}

TEST_F(StringTableTest, NewTableForTheSameModuleReplacesTheOld) {
  IStringTable* second = nullptr;
  ASSERT_EQ(manager->createStringTable(&second, module), kResultOk);
  EXPECT_NE(second, table);
  EXPECT_EQ(countOf(table), 1u) << "the manager let go of the replaced table";
  IStringTable* found = nullptr;
  ASSERT_EQ(manager->getStringTable(&found, module), kResultOk);
  EXPECT_EQ(found, second);
  found->release();
  // The second table is the registered one and goes back through the manager. The first is no
  // longer registered, so its last reference is released directly, and the field is cleared for
  // the tear-down.
  manager->releaseStringTable(second);
  table->release();
  table = nullptr;
  EXPECT_EQ(manager->createStringTable(nullptr, module), kResultFailed);
}

TEST(LocaleManager, LanguageDefaultsToEnglishAndRefusesBadCodes) {
  ILocaleManager* manager = QELGetLocaleManager();
  // Holds only while no earlier test in the process has left another language set; this test puts
  // "en" back at its end for the same reason.
  EXPECT_STREQ(manager->getLanguage(), "en");
  const char* english = manager->getLanguage();

  std::string code = "pt_BR";
  ASSERT_TRUE(manager->setLanguage(code.c_str()));
  code = "xx";  // the manager keeps a copy of its own
  EXPECT_STREQ(manager->getLanguage(), "pt_BR");
  EXPECT_STREQ(english, "en") << "texts handed out earlier stay valid";

  // The cast gives the list one element type, as a bare nullptr beside string literals would not
  // deduce. The last code has 33 characters and is refused for its length, since its letters and
  // digits are ordinary.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "de de", "de/../x", "\xC3\xA9",
                          "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_FALSE(manager->setLanguage(bad)) << (bad ? bad : "(null)");
    EXPECT_STREQ(manager->getLanguage(), "pt_BR");
  }
  EXPECT_TRUE(manager->setLanguage("zh-Hans"));
  EXPECT_STREQ(manager->getLanguage(), "zh-Hans");
  EXPECT_TRUE(manager->setLanguage("en"));
}

}  // namespace
