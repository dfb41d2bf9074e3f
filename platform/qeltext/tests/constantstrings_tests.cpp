// The process-wide constant texts: identity, interning across threads, and a
// lifetime that outlasts every exit handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

TEST(ConstantString, SameTextGivesTheSameObject) {
  IStringObject* first = QELGetConstantString("changed");
  EXPECT_EQ(QELGetConstantString("changed"), first);
  EXPECT_NE(QELGetConstantString("changes"), first);
  EXPECT_EQ(textOf(first), u"changed");
}

TEST(ConstantString, ReadsTheLiteralAsUtf8) {
  EXPECT_EQ(textOf(QELGetConstantString("gr\xC3\xBC\xC3\x9F")), u"gr\u00fc\u00df");
}

TEST(ConstantString, EmptyOrNullTextIsTheSharedEmptyString) {
  IStringObject* empty = QELGetEmptyString();
  EXPECT_TRUE(empty->isEmpty());
  EXPECT_EQ(empty->characters()[0], u'\0');
  EXPECT_EQ(QELGetConstantString(""), empty);
  EXPECT_EQ(QELGetConstantString(nullptr), empty);
  EXPECT_EQ(QELGetEmptyString(), empty);
}

// A copy-on-write holder changes an object in place only when its own retain
// answers 2; for the shared objects that must never happen, however often
// they are retained or released.
TEST(ConstantString, RetainNeverReportsASoleOwnerAndReleaseNeverFrees) {
  for (IStringObject* shared : {QELGetEmptyString(), QELGetConstantString("immortal")}) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_NE(shared->release(), 0u);
    }
    uint32_t count = shared->retain();
    EXPECT_NE(count, 2u);
    EXPECT_NE(shared->release(), 0u);
  }
  EXPECT_EQ(textOf(QELGetConstantString("immortal")), u"immortal");
  EXPECT_TRUE(QELGetEmptyString()->isEmpty());
}

TEST(ConstantString, CloneIsAPrivateCountedCopy) {
  IStringObject* constant = QELGetConstantString("base");
  Ref<IStringObject> copy(constant->clone());
  ASSERT_NE(copy.get(), constant);
  EXPECT_EQ(copy->retain(), 2u);  // now the copy's owner may change it in place
  copy->release();
  copy->appendChars(u"-more", 5);
  EXPECT_EQ(textOf(copy.get()), u"base-more");
  EXPECT_EQ(textOf(constant), u"base");
}

TEST(ConstantString, FormatterOfAConstantIsTheSameImmortalObject) {
  IStringObject* constant = QELGetConstantString("fmt");
  ITextFormatter* formatter = nullptr;
  ASSERT_EQ(queryInterfaceOf(constant, &formatter), kResultOk);
  ASSERT_NE(formatter, nullptr);
  EXPECT_NE(formatter->release(), 0u);
  EXPECT_EQ(textOf(constant), u"fmt");
}

TEST(ConstantCString, InternsACopyOfTheText) {
  char text[] = "cid/";
  const char* interned = QELGetConstantCString(text);
  EXPECT_NE(interned, text);
  EXPECT_STREQ(interned, "cid/");
  text[0] = 'x';  // the caller's text may change later
  EXPECT_STREQ(interned, "cid/");
  EXPECT_EQ(QELGetConstantCString("cid/"), interned);
  EXPECT_NE(QELGetConstantCString("filetype/"), interned);
  EXPECT_STREQ(QELGetConstantCString(nullptr), "");
}

TEST(ConstantTexts, ThreadsAskingAtOnceShareOneObjectPerText) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 200;
  std::vector<std::vector<const void*>> strings(kThreads, std::vector<const void*>(kTexts));
  std::vector<std::vector<const void*>> cstrings(kThreads, std::vector<const void*>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &strings, &cstrings] {
      for (int i = 0; i < kTexts; ++i) {
        // Each thread walks the texts from a different starting point.
        int n = (i + t * 37) % kTexts;
        std::string text = "threaded-" + std::to_string(n);
        strings[size_t(t)][size_t(n)] = QELGetConstantString(text.c_str());
        cstrings[size_t(t)][size_t(n)] = QELGetConstantCString(text.c_str());
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(strings[size_t(t)], strings[0]);
    EXPECT_EQ(cstrings[size_t(t)], cstrings[0]);
  }
  EXPECT_STREQ(static_cast<const char*>(cstrings[0][5]), "threaded-5");
}

IStringObject* heldAtExit = nullptr;
const char* heldCStringAtExit = nullptr;

// Runs after every static destructor of the library, because it is
// registered before the library is first used in the process.
void checkAtExit() {
  bool alive = heldAtExit != nullptr && textOf(heldAtExit) == u"released at exit" &&
               QELGetConstantString("released at exit") == heldAtExit &&
               std::strcmp(heldCStringAtExit, "exit id") == 0 &&
               QELGetEmptyString()->isEmpty();
  if (alive) {
    heldAtExit->release();
  }
  _exit(alive ? 42 : 1);
}

TEST(ConstantTextsDeathTest, OutliveEveryExitHandler) {
  // The threadsafe style starts a fresh process, so the library is first
  // used after the handler is registered, as in the application.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(checkAtExit);
        heldAtExit = QELGetConstantString("released at exit");
        heldAtExit->retain();
        heldCStringAtExit = QELGetConstantCString("exit id");
        std::exit(0);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace QEL::Testing
