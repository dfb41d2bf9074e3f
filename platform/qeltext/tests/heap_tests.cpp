// The library heap and module entry.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <functional>
#include <thread>
#include <unordered_set>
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

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TESTS_UNDER_ASAN 1
#endif
#endif

// A block freed by another heap than the one that made it corrupts the
// framework heap in release builds; builds under AddressSanitizer must stop
// at the first such free, in both directions and for new/delete as much as
// for malloc/free.
TEST(HeapDeathTest, BlocksFreedByTheWrongHeapAreReported) {
#ifndef HEAP_TESTS_UNDER_ASAN
  GTEST_SKIP() << "only a build under AddressSanitizer reports a block freed by the wrong heap";
#else
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"framework block to free()", [] { std::free(core_malloc(24)); }},
      {"framework block to delete", [] { ::operator delete(core_malloc(24)); }},
      {"grown framework block to free()", [] { std::free(core_realloc(core_malloc(8), 4000)); }},
      {"malloc block to core_free", [] { core_free(std::malloc(24)); }},
      {"new block to core_free", [] { core_free(::operator new(24)); }},
      {"strdup block to core_realloc", [] { core_free(core_realloc(strdup("text"), 64)); }},
  };
  for (const auto& [what, run] : cases) {
    EXPECT_DEATH(run(), "alloc-dealloc-mismatch") << what;
  }
#endif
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
  // A thread frees what this one made, makes its own and ends with some of
  // them still live; this thread then frees what the ended thread made.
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
  // A block that grows keeps its content.
  auto* grown = static_cast<char*>(core_malloc(40));
  std::memcpy(grown, "kept", 5);
  grown = static_cast<char*>(core_realloc(grown, 100000));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "kept");
  core_free(grown);
}

// A thread that starts after another ended may be handed the memory the
// ended one freed; what it gets must still be sound, whole blocks of the size asked.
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

// Frees the blocks, then makes count blocks of smallest bytes and more, each
// filled with its own mark, and frees them again; answers how many came back
// overlapping another.
int freeThenMakeWholeBlocks(const std::vector<void*>& blocks, int count, size_t smallest, size_t spread) {
  for (void* block : blocks) {
    core_free(block);
  }
  std::vector<unsigned char*> made;
  for (int i = 0; i < count; ++i) {
    const size_t size = smallest + size_t(i) % spread;
    auto* block = static_cast<unsigned char*>(core_malloc(size));
    std::memset(block, i % 251, size);
    made.push_back(block);
  }
  int overlaps = 0;
  for (size_t i = 0; i < made.size(); ++i) {
    if (made[i][0] != i % 251 || made[i][smallest - 1] != i % 251) {
      ++overlaps;
    }
    core_free(made[i]);
  }
  return overlaps;
}

// Frees that come while a thread ends: a thread-local object destroyed as
// the thread goes frees blocks and makes new ones. What it makes then must
// still be whole, unshared blocks.
struct FreesAtThreadEnd {
  std::vector<void*> blocks;
  std::atomic<int>* overlaps = nullptr;
  ~FreesAtThreadEnd() { *overlaps += freeThenMakeWholeBlocks(blocks, 200, 24, 100); }
};

thread_local FreesAtThreadEnd freesAtThreadEnd;

// Threads come and go while others make and free blocks, half of them
// blocks another thread made: no block may be handed out twice.
TEST(Heap, ChurningThreadsNeverShareABlock) {
  constexpr int kWorkers = 4;
  constexpr int kRounds = 6;
  std::atomic<int> overlaps{0};
  std::mutex handOver;
  std::vector<std::pair<unsigned char*, size_t>> passed;
  auto work = [&](int seed, bool endsWithFrees) {
    if (endsWithFrees) {
      // Destroyed while the thread ends.
      freesAtThreadEnd.overlaps = &overlaps;
    }
    std::vector<std::pair<unsigned char*, size_t>> mine;
    for (int i = 0; i < 4000; ++i) {
      const size_t size = size_t(1 + (i * 13 + seed) % 250);
      auto* block = static_cast<unsigned char*>(core_malloc(size));
      std::memset(block, (i + seed) % 251, size);
      mine.emplace_back(block, size);
      if (i % 3 == 0) {
        // A block grown or shrunk keeps its start and stays its holder's.
        auto& last = mine.back();
        const size_t grown = last.second % 2 == 0 ? last.second * 3 : last.second / 2 + 1;
        last.first = static_cast<unsigned char*>(core_realloc(last.first, grown));
        std::memset(last.first, (i + seed) % 251, grown);
        last.second = grown;
      }
      if (i % 5 == 0) {
        const std::lock_guard<std::mutex> lock(handOver);
        passed.push_back(mine.back());
        mine.pop_back();
      }
      if (i % 7 == 0) {
        std::pair<unsigned char*, size_t> theirs{nullptr, 0};
        {
          const std::lock_guard<std::mutex> lock(handOver);
          if (!passed.empty()) {
            theirs = passed.back();
            passed.pop_back();
          }
        }
        if (theirs.first != nullptr) {
          core_free(theirs.first);
        }
      }
    }
    std::unordered_set<void*> addresses;
    for (size_t i = 0; i < mine.size(); ++i) {
      if (!addresses.insert(mine[i].first).second) {
        ++overlaps;
      }
      const unsigned char expected = mine[i].first[0];
      for (size_t at = 0; at < mine[i].second; ++at) {
        if (mine[i].first[at] != expected) {
          ++overlaps;
          break;
        }
      }
    }
    for (size_t i = 0; i < mine.size(); ++i) {
      if (endsWithFrees && i % 2 == 0) {
        freesAtThreadEnd.blocks.push_back(mine[i].first);
      } else {
        core_free(mine[i].first);
      }
    }
  };
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int worker = 0; worker < kWorkers; ++worker) {
      threads.emplace_back(work, round * kWorkers + worker, worker % 2 == 0);
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  for (auto& block : passed) {
    core_free(block.first);
  }
  EXPECT_EQ(overlaps.load(), 0);
}

// Frees that come after the heap let a thread go: the destructors of
// thread-specific data run after the C++ thread-local objects, and a key
// made after the heap's own runs after the heap ended the thread's part.
// What the thread frees then, and what it makes and frees again, must come
// back as whole, unshared blocks.
struct LateFrees {
  std::vector<void*> blocks;
  std::atomic<int>* overlaps;
};

void freeLate(void* value) {
  auto* late = static_cast<LateFrees*>(value);
  *late->overlaps += freeThenMakeWholeBlocks(late->blocks, 300, 8, 120);
  delete late;
}

TEST(Heap, FreesAfterTheThreadsHeapEndedAreSafe) {
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, freeLate), 0);
  std::atomic<int> overlaps{0};
  std::vector<void*> survivors;
  std::mutex survivorsLock;
  for (int generation = 0; generation < 4; ++generation) {
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 3; ++worker) {
      threads.emplace_back([&, worker] {
        auto* late = new LateFrees{{}, &overlaps};
        for (int i = 0; i < 2000; ++i) {
          void* block = core_malloc(size_t(16 + (i * 7 + worker) % 300));
          if (i % 3 == 0) {
            late->blocks.push_back(block);
          } else if (i % 3 == 1) {
            const std::lock_guard<std::mutex> lock(survivorsLock);
            survivors.push_back(block);
          } else {
            core_free(block);
          }
        }
        pthread_setspecific(key, late);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    // Blocks of the ended threads, freed here and made again by this thread.
    for (void* block : survivors) {
      std::memset(block, 0x33, 16);
      core_free(block);
    }
    survivors.clear();
  }
  pthread_key_delete(key);
  EXPECT_EQ(overlaps.load(), 0);
}

// Framework objects owned by statics are freed after main returns; the heap
// must still take them back then, and still hand out blocks.
TEST(HeapDeathTest, FreesDuringStaticDestructionAreSafe) {
  EXPECT_EXIT(
      {
        struct FreedAtExit {
          std::vector<void*> blocks;
          ~FreedAtExit() {
            for (void* block : blocks) {
              core_free(block);
            }
            void* late = core_malloc(64);
            std::memset(late, 1, 64);
            core_free(late);
            std::fputs("freed at exit\n", stderr);
          }
        };
        static FreedAtExit holder;
        std::thread maker([] {
          for (int i = 0; i < 500; ++i) {
            holder.blocks.push_back(core_malloc(size_t(16 + i % 200)));
          }
        });
        maker.join();
        for (int i = 0; i < 500; ++i) {
          holder.blocks.push_back(core_malloc(size_t(16 + i % 200)));
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "freed at exit");
}

TEST(Module, StartAndStopSucceed) {
  EXPECT_EQ(QELModuleMain(nullptr, 1), 1);
  EXPECT_EQ(QELModuleMain(nullptr, 2), 1);
}

}  // namespace
