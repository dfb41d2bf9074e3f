/*
 * Checks how a localized record takes its scope when it is made and its translation when it is
 * first read. Records at namespace scope sit between macros that open and close a scope, while the
 * tests open scopes with a local object. The fixture fills a table from the locale manager and
 * unsets the shared table before and after its tests, because that setting outlives a single test.
 * FakeTable counts questions and can fail, and HeldTable blocks inside a question so that another
 * thread can be caught clearing the table meanwhile.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/text/localizedstring.h"
#include "foundation/text/mutablecstring.h"

namespace QEL {
namespace {

QEL_BEGIN_LOCALIZED_SCOPE("Application")
const LocalizedString welcome("Welcome to %(1)!");
const LocalizedString quit("Quit");
// The record after this line must come out with a null scope, which shows that closing a scope
// leaves nothing behind for later records.
QEL_END_LOCALIZED_SCOPE
const LocalizedString outside("Outside");
QEL_BEGIN_LOCALIZED_SCOPE("EULA")
const LocalizedString accept("Accept");
QEL_END_LOCALIZED_SCOPE

std::string utf8(const String& text) { return MutableCString::fromString(text, kEncodingUtf8).str(); }

// A table that answers from one entry, counts the questions, and may fail
// without writing anything, as a broken table would.
class FakeTable final : public IStringTable {
 public:
  // The English key is copied, but the translation is kept as a bare pointer, so its text has to
  // outlive the table.
  FakeTable(const char* english, const char* translated) : knownEnglish(english), translation(translated) {}

  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The tests keep this table on the stack, so references are not counted and release never
  // deletes it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult translate(IStringObject** out, const char*, const char* english) const override {
    // Counted before the failure check, so a question that fails counts as well.
    ++questions;
    if (failing) {
      return kResultFailed;
    }
    // The scope argument is ignored; a match depends on the English text alone.
    const bool known = std::string(english) == knownEnglish;
    const String text(known ? translation : english, kEncodingUtf8);
    // The local String drops its reference on return, so the caller needs one of its own to keep
    // the object alive.
    text.object()->retain();
    *out = text.object();
    // A miss still hands out the English text; the result code is what tells it from a
    // translation.
    return known ? kResultOk : kTranslationMissing;
  }
  tresult addEntries(const StringTableEntry*, int) override { return kResultFailed; }

  std::string knownEnglish;
  const char* translation;
  bool failing = false;
  mutable int questions = 0;
};

class LocalizedText : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalizedString::setStringTable(nullptr);
    ASSERT_EQ(QELGetLocaleManager()->createStringTable(&table, &moduleAnchor), kResultOk);
    // "Cancelled" is listed under MultiProgress alone, which lets a test ask for it under EULA and
    // expect a miss.
    const StringTableEntry entries[] = {
        {"Application", "Quit", "Beenden"},
        {"Application", "Welcome to %(1)!", "Willkommen bei %(1)!"},
        {"EULA", "Accept", "Zustimmen"},
        {"MultiProgress", "Step %(1) of %(2)", "Schritt %(1) von %(2)"},
        {"MultiProgress", "Cancelled", "Abgebrochen \xE2\x80\x93 sofort"},
    };
    ASSERT_EQ(table->addEntries(entries, 5), kResultOk);
  }
  void TearDown() override {
    // Unset before the release, so that the shared setting does not point to a released table.
    LocalizedString::setStringTable(nullptr);
    QELGetLocaleManager()->releaseStringTable(table);
  }

  // Its address is what createStringTable receives; the value is not used here.
  char moduleAnchor = 0;
  IStringTable* table = nullptr;
};

TEST_F(LocalizedText, RecordsTakeTheScopeAroundThem) {
  EXPECT_STREQ(welcome.getScope(), "Application");
  EXPECT_STREQ(quit.getScope(), "Application");
  EXPECT_EQ(outside.getScope(), nullptr);
  EXPECT_STREQ(accept.getScope(), "EULA");
  EXPECT_EQ(LocalizedString::getCurrentScope(), nullptr);

  {
    LocalizedScope scope("MultiProgress");
    LocalizedString step("Step %(1) of %(2)");
    EXPECT_STREQ(step.getScope(), "MultiProgress");
    {
      LocalizedScope inner("ZU");
      // A record made inside a nested scope takes the innermost one; once the block ends, the
      // outer scope is current again.
      EXPECT_STREQ(LocalizedString("Back").getScope(), "ZU");
    }
    EXPECT_STREQ(LocalizedString::getCurrentScope(), "MultiProgress");
    // Starts as a non-null text, so the null expected below can only come from the worker's own
    // record.
    const char* seenByWorker = "unset";
    std::thread worker([&] { seenByWorker = LocalizedString("Elsewhere").getScope(); });
    worker.join();
    EXPECT_EQ(seenByWorker, nullptr) << "another thread's records never take this thread's scope";
  }
  EXPECT_EQ(LocalizedString::getCurrentScope(), nullptr);
}

TEST_F(LocalizedText, TranslatedAtFirstUseAndKeptAfterwards) {
  // These records are made before the table is set and still get translated, because the lookup
  // waits for getText.
  LocalizedString step("MultiProgress", "Step %(1) of %(2)");
  LocalizedString cancelled("MultiProgress", "Cancelled");
  LocalizedString missing("MultiProgress", "Not in the table");
  // Same English text as above but another scope: the lookup uses both, finds nothing, and the
  // English text is returned.
  LocalizedString otherScope("EULA", "Cancelled");
  LocalizedString::setStringTable(table);

  EXPECT_EQ(utf8(step.getText()), "Schritt %(1) von %(2)");
  EXPECT_EQ(utf8(cancelled.getText()), "Abgebrochen \xE2\x80\x93 sofort");
  EXPECT_EQ(utf8(missing.getText()), "Not in the table");
  EXPECT_EQ(utf8(otherScope.getText()), "Cancelled");

  // The table changes and then goes: the texts stay as first translated.
  const StringTableEntry changed{"MultiProgress", "Step %(1) of %(2)", "Etappe %(1)/%(2)"};
  // Replaces the translation of a record that has already been read; step must go on returning the
  // first one.
  ASSERT_EQ(table->addEntries(&changed, 1), kResultOk);
  LocalizedString::setStringTable(nullptr);
  EXPECT_EQ(utf8(step.getText()), "Schritt %(1) von %(2)");
  EXPECT_EQ(utf8(missing.getText()), "Not in the table");
}

TEST_F(LocalizedText, TextUsedBeforeTheTableStaysEnglish) {
  LocalizedString early("Application", "Quit");
  LocalizedString late("Application", "Quit");
  // This read happens without a table and settles the record on its English text for good. The
  // second record has the same scope and text but is still unread, so it picks up "Beenden" once
  // the table is set.
  EXPECT_EQ(utf8(early.getText()), "Quit");

  LocalizedString::setStringTable(table);
  EXPECT_EQ(utf8(early.getText()), "Quit");
  EXPECT_EQ(utf8(late.getText()), "Beenden");
}

TEST_F(LocalizedText, SecondTableIsAskedOnlyWhenTheFirstHasNoTranslation) {
  // The literal is split because a hex escape takes in every hex digit that follows, and the c of
  // "ck" is one.
  FakeTable second("Back", "Zur\xC3\xBC" "ck");
  LocalizedString::setStringTable(table);

  // The fixture's table has no such entry, so the question moves on to the second table.
  LocalizedString back("ZU", "Back");
  EXPECT_EQ(utf8(back.getText(&second)), "Zur\xC3\xBC" "ck");
  EXPECT_EQ(second.questions, 1);

  LocalizedString quitText("Application", "Quit");
  EXPECT_EQ(utf8(quitText.getText(&second)), "Beenden");
  EXPECT_EQ(second.questions, 1) << "found in the application's table";

  LocalizedString unknown("ZU", "Forward");
  EXPECT_EQ(utf8(unknown.getText(&second)), "Forward");
  // Neither table knows "Forward", so the count goes from 1 to 2. The miss is remembered too: the
  // next read returns the English text and the count stays at 2.
  EXPECT_EQ(second.questions, 2);
  EXPECT_EQ(utf8(unknown.getText(&second)), "Forward");
  EXPECT_EQ(second.questions, 2) << "asked once per record";
}

TEST_F(LocalizedText, SecondTableWaitsForTheApplicationTable) {
  FakeTable second("Back", "Zurueck");
  LocalizedString back("ZU", "Back");
  EXPECT_EQ(utf8(back.getText(&second)), "Back");
  // With no application table set, the second one is not consulted even though it knows the text.
  EXPECT_EQ(second.questions, 0);
}

TEST_F(LocalizedText, TablesThatWriteNothingLeaveTheEnglishText) {
  FakeTable broken("Quit", "Beenden");
  // From here translate returns before it writes its out parameter, so the record has to fall back
  // on its own English text.
  broken.failing = true;
  LocalizedString::setStringTable(&broken);
  LocalizedString quitText("Application", "Quit");
  EXPECT_EQ(utf8(quitText.getText()), "Quit");

  // This also takes the local broken table out of the shared setting before it is destroyed at the
  // end of the test. It is then tried again in the role of the second table.
  LocalizedString::setStringTable(table);
  LocalizedString viaBrokenSecond("ZU", "Back");
  EXPECT_EQ(utf8(viaBrokenSecond.getText(&broken)), "Back");

  // A record without English text reads as empty instead of failing.
  LocalizedString nothing("ZU", nullptr);
  EXPECT_EQ(utf8(nothing.getText()), "");
}

// A table whose translate waits until the test lets it go, so that a
// question is under way on one thread while another clears the table.
class HeldTable final : public IStringTable {
 public:
  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  tresult translate(IStringObject**, const char*, const char*) const override {
    // The wait below gives up this mutex while it sleeps, so waitUntilAsked and answer can take it
    // while the question is still under way.
    std::unique_lock lock(mutex);
    asking = true;
    changed.notify_all();
    // Bounded, so that a fault shows as a failed expectation, not a hang.
    changed.wait_for(lock, std::chrono::seconds(5), [this] { return letGo; });
    asking = false;
    return kTranslationMissing;
  }
  tresult addEntries(const StringTableEntry*, int) override { return kResultFailed; }

  // Returns once a thread is inside translate. The wait has no time limit, so the thread that asks
  // must be started first.
  void waitUntilAsked() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return asking; });
  }
  void answer() {
    std::lock_guard lock(mutex);
    // Stays set, so later questions return without waiting.
    letGo = true;
    changed.notify_all();
  }

  // Mutable because translate is const and still has to lock, wait and record its state.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  mutable bool asking = false;
  bool letGo = false;
};

TEST(LocalizedTextTable, ClearingWaitsForAQuestionUnderWayOnAnotherThread) {
  HeldTable held;
  LocalizedString::setStringTable(&held);
  LocalizedString text("ZU", "Held");
  std::thread reader([&] { text.getText(); });
  held.waitUntilAsked();

  // After clearing, the application frees its table: no thread may still be in it.
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    LocalizedString::setStringTable(nullptr);
    cleared = true;
  });
  // Gives the clearing thread time to get through if nothing holds it back. A slow start of that
  // thread cannot fail the test, since cleared simply stays false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(cleared) << "the table was cleared while a thread was still asking it";
  // Lets translate return, which ends the question and allows the pending clear to finish; joining
  // the clearer before this call would block until the wait in translate times out.
  held.answer();
  clearer.join();
  reader.join();
  EXPECT_TRUE(cleared);
  EXPECT_EQ(LocalizedString::getStringTable(), nullptr);
}

}  // namespace
}  // namespace QEL
