// The library heap and module entry.
#include <gtest/gtest.h>

#include <cstring>

#include "stringtestsupport.h"

QEL_EXPORT int QELModuleMain(QEL::ModuleRef module, int reason);

namespace {

TEST(Heap, ZeroSizedBlocksAreUniqueAndUsable) {
  void* first = core_malloc(0);
  void* second = core_malloc(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  void* resized = core_realloc(first, 0);
  EXPECT_NE(resized, nullptr) << "a zero-size realloc must not free behind the caller's back";
  core_free(resized);
  core_free(second);
  core_free(nullptr);
  EXPECT_TRUE(core_check_heap());
}

TEST(Heap, ReallocKeepsTheContent) {
  auto* block = static_cast<char*>(core_realloc(nullptr, 6));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "hello", 6);
  block = static_cast<char*>(core_realloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "hello");
  core_free(block);
}

TEST(Module, StartAndStopSucceed) {
  EXPECT_EQ(QELModuleMain(nullptr, 1), 1);
  EXPECT_EQ(QELModuleMain(nullptr, 2), 1);
}

}  // namespace
