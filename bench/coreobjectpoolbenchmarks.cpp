// Taking and returning attribute-sized items from the plug-in's object pool
// beside plain heap allocation of the same size, one thread and four.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/data/coreobjectpool.h"

namespace {

constexpr int kBatch = 64;  // items held at once, as while a tree is built
constexpr std::size_t kItemSize = 88;

void poolTakeAndReturn(benchmark::State& state) {
  static CoreObjectPool pool(kItemSize, 10000, "Benchmark");
  void* items[kBatch];
  for (auto _ : state) {
    for (auto& item : items) item = pool.take(kItemSize);
    benchmark::DoNotOptimize(items);
    for (auto& item : items) CoreObjectPool::give(item);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

void heapAllocateAndFree(benchmark::State& state) {
  void* items[kBatch];
  for (auto _ : state) {
    for (auto& item : items) item = std::aligned_alloc(16, 96);
    benchmark::DoNotOptimize(items);
    for (auto& item : items) std::free(item);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}

}  // namespace

BENCHMARK(poolTakeAndReturn)->Threads(1)->Threads(4);
BENCHMARK(heapAllocateAndFree)->Threads(1)->Threads(4);
