// The 8-bit text buffer behind MutableCString.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

TEST(MutableCStringBuffer, HoldsACopyOfTheText) {
  char text[] = "hello";
  Ref<IMutableCStringBuffer> buffer(QELCreateMutableCString(text));
  ASSERT_TRUE(buffer);
  EXPECT_NE(buffer->characters(), text);
  // Changing the caller's array after creation tells a true copy from a buffer that only kept the
  // pointer.
  text[0] = 'j';
  EXPECT_STREQ(buffer->characters(), "hello");
  // retain returns the count after adding one, so 2 means it stood at 1; the release below hands
  // back this extra reference and leaves the one that Ref holds.
  EXPECT_EQ(buffer->retain(), 2u) << "a new buffer has exactly one reference";
  buffer->release();
}

TEST(MutableCStringBuffer, NullTextGivesAnEmptyTerminatedText) {
  Ref<IMutableCStringBuffer> buffer(QELCreateMutableCString(nullptr));
  ASSERT_TRUE(buffer);
  ASSERT_NE(buffer->characters(), nullptr);
  EXPECT_STREQ(buffer->characters(), "");
}

TEST(MutableCStringBuffer, ResizeKeepsTheTextAndZeroesNewRoom) {
  Ref<IMutableCStringBuffer> buffer(QELCreateMutableCString("abc"));
  ASSERT_TRUE(buffer->resize(10));
  char* chars = buffer->characters();
  EXPECT_STREQ(chars, "abc");
  // The bound is inclusive: size 10 means ten characters plus a terminator, so index 10 must be
  // readable and zero as well.
  for (int i = 3; i <= 10; ++i) {
    EXPECT_EQ(chars[i], '\0') << "byte " << i;
  }
  // Seven bytes fill indexes 3 to 9 with no terminator of their own, so the comparison relies on
  // the zero at index 10.
  std::memcpy(chars + 3, "defghij", 7);
  EXPECT_STREQ(buffer->characters(), "abcdefghij");

  ASSERT_TRUE(buffer->resize(4));
  EXPECT_STREQ(buffer->characters(), "abcd");
  ASSERT_TRUE(buffer->resize(0));
  EXPECT_STREQ(buffer->characters(), "");
  ASSERT_TRUE(buffer->resize(6));
  // Comparing seven bytes by length looks past the first zero, where a C string comparison would
  // stop and miss leftovers of "abcd".
  EXPECT_EQ(std::string(buffer->characters(), 7), std::string(7, '\0'))
      << "text cut earlier must not come back";
}

TEST(MutableCStringBuffer, NegativeResizeFailsAndKeepsTheText) {
  Ref<IMutableCStringBuffer> buffer(QELCreateMutableCString("keep"));
  EXPECT_FALSE(buffer->resize(-1));
  EXPECT_STREQ(buffer->characters(), "keep");
}

TEST(MutableCStringBuffer, CloneIsIndependent) {
  Ref<IMutableCStringBuffer> original(QELCreateMutableCString("same"));
  Ref<IMutableCStringBuffer> copy(original->clone());
  ASSERT_TRUE(copy);
  ASSERT_NE(copy->characters(), original->characters());
  EXPECT_STREQ(copy->characters(), "same");
  EXPECT_EQ(copy->retain(), 2u) << "a clone has exactly one reference";
  copy->release();

  // Size 8 makes room for the seven letters of "changed" before strcpy writes them.
  ASSERT_TRUE(copy->resize(8));
  std::strcpy(copy->characters(), "changed");
  EXPECT_STREQ(original->characters(), "same");
  original->characters()[0] = 'S';
  EXPECT_STREQ(copy->characters(), "changed");
}

TEST(MutableCStringBuffer, AnswersOnlyUnknown) {
  Ref<IMutableCStringBuffer> buffer(QELCreateMutableCString("x"));
  void* unknown = nullptr;
  ASSERT_EQ(buffer->queryInterface(kIUnknownUID, &unknown), kResultOk);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(buffer.get()));
  buffer->release();
  // Starting from a non-null value proves that the failed query itself wrote the null.
  void* none = &none;
  EXPECT_EQ(buffer->queryInterface(ITextFormatter::iid, &none), kNoInterface);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace QEL::Testing
