// Draining an attribute queue from its front, at two lengths four times
// apart: the time per value must stay flat (a queue read that moved every
// entry behind would take sixteen times as long for four times the values).
#include <benchmark/benchmark.h>

#include "foundation/storage/attributes.h"
#include "foundation/text/variant.h"

namespace {

void drainQueue(benchmark::State& state) {
  const auto total = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    QEL::Attributes list;
    QEL::Variant value;
    for (int index = 0; index < total; ++index) {
      list.queueAttribute("q", value.setInt(index), 0);
    }
    state.ResumeTiming();
    int64_t sum = 0;
    while (list.unqueueAttribute("q", value)) {
      sum += value.intValue;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * total);
}

BENCHMARK(drainQueue)->Name("unqueue/drain")->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
