// The benchmark runner, with a short minimum time per benchmark so that a
// plain run of every benchmark takes seconds; --benchmark_min_time given on
// the command line wins.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

char defaultMinTime[] = "--benchmark_min_time=0.2";

bool setsMinTime(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::strncmp(argv[index], "--benchmark_min_time", 20) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  if (!setsMinTime(argc, argv)) {
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), defaultMinTime);
  }
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
