// The library heap and module entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// Blocks of every small size, freed in a different order than made and made
// again: each block handed out must be at least as big as asked and no other
// live block may overlap it (the pattern check finds a block handed out twice).
TEST(Heap, SmallBlocksReusedAcrossSizesNeverOverlap) {
  struct Block {
    unsigned char* data;
    size_t size;
    unsigned char mark;
  };
  std::vector<Block> live;
  unsigned char mark = 1;
  auto make = [&](size_t size) {
    auto* data = static_cast<unsigned char*>(core_malloc(size));
    ASSERT_NE(data, nullptr);
    std::memset(data, mark, size);
    live.push_back({data, size, mark});
    mark = static_cast<unsigned char>(mark % 250 + 1);
  };
  for (int round = 0; round < 3; ++round) {
    for (size_t size = 1; size <= 300; size += (size < 40 ? 1 : 7)) {
      make(size);
      make(size);
    }
    // Free every other block, then make them again at other sizes.
    std::vector<Block> kept;
    for (size_t index = 0; index < live.size(); ++index) {
      if (index % 2 == 0) {
        core_free(live[index].data);
      } else {
        kept.push_back(live[index]);
      }
    }
    live = kept;
    for (size_t size = 300; size >= 1; size -= (size > 40 ? 7 : 1)) {
      make(size);
    }
    for (const Block& block : live) {
      for (size_t at = 0; at < block.size; ++at) {
        ASSERT_EQ(block.data[at], block.mark) << "a block of " << block.size << " bytes was handed out twice";
      }
    }
  }
  for (const Block& block : live) {
    core_free(block.data);
  }
}

TEST(Heap, BlocksFreedOnOtherThreadsAndThreadsThatEndAreSafe) {
  std::vector<void*> madeHere;
  for (int i = 0; i < 1000; ++i) {
    madeHere.push_back(core_malloc(size_t(16 + i % 200)));
  }
  // A thread frees what this one made, makes its own and ends holding some
  // kept blocks; this thread then frees what the ended thread made.
  std::vector<void*> madeThere;
  std::thread other([&] {
    for (void* block : madeHere) {
      core_free(block);
    }
    for (int i = 0; i < 1000; ++i) {
      madeThere.push_back(core_malloc(size_t(16 + i % 200)));
    }
    for (int i = 0; i < 500; ++i) {
      core_free(madeThere.back());
      madeThere.pop_back();
    }
  });
  other.join();
  for (void* block : madeThere) {
    std::memset(block, 0x5a, 16);
    core_free(block);
  }
  // A kept block that grows keeps its content.
  auto* grown = static_cast<char*>(core_malloc(40));
  std::memcpy(grown, "kept", 5);
  grown = static_cast<char*>(core_realloc(grown, 100000));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "kept");
  core_free(grown);
}

// A thread that starts with nothing kept takes over what an ended thread
// left; what it is handed must still be sound, whole blocks of the size asked.
TEST(Heap, ThreadsThatComeAndGoHandBlocksOn) {
  for (int generation = 0; generation < 3; ++generation) {
    std::thread leaving([] {
      std::vector<void*> blocks;
      for (int i = 0; i < 3000; ++i) {
        blocks.push_back(core_malloc(size_t(8 + i % 240)));
      }
      for (void* block : blocks) {
        core_free(block);
      }
    });
    leaving.join();
    std::thread coming([] {
      std::vector<std::pair<unsigned char*, size_t>> blocks;
      for (int i = 0; i < 3000; ++i) {
        const size_t size = size_t(8 + (i * 7) % 240);
        auto* block = static_cast<unsigned char*>(core_malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, i % 251, size);
        blocks.emplace_back(block, size);
      }
      for (size_t i = 0; i < blocks.size(); ++i) {
        for (size_t at = 0; at < blocks[i].second; ++at) {
          ASSERT_EQ(blocks[i].first[at], i % 251) << "block " << i << " overlaps another";
        }
        core_free(blocks[i].first);
      }
    });
    coming.join();
  }
}

TEST(Module, StartAndStopSucceed) {
  EXPECT_EQ(QELModuleMain(nullptr, 1), 1);
  EXPECT_EQ(QELModuleMain(nullptr, 2), 1);
}

}  // namespace
