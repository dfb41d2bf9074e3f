// Opening a zip archive whose directory lists many names (1,024 to 65,535,
// the most a directory can count), through the plug-in core's zip reader,
// beside reading the same names into a vector and sorting it stably with the
// plain library. The time per name must stay about the same at every size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ampbridge/testing/zipbuilder.h"
#include "core/io/coreziparchive.h"

namespace {

// Stored one-byte entries ("x") under names in no particular order.
std::vector<uint8_t> buildArchive(int count) {
  std::vector<ZipTest::File> files;
  files.reserve(static_cast<size_t>(count));
  uint32_t seed = 2166136261u;
  for (int i = 0; i < count; ++i) {
    seed = seed * 16777619u + 1013904223u;
    files.push_back({"Bank" + std::to_string(seed % 97) + "/Preset" + std::to_string(seed >> 8) + ".preset", "x", 0});
  }
  return ZipTest::build(files);
}

const std::vector<uint8_t>& archiveOf(int count) {
  static std::map<int, std::vector<uint8_t>> built;
  auto found = built.find(count);
  if (found == built.end()) found = built.emplace(count, buildArchive(count)).first;
  return found->second;
}

void zipDirectoryCore(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& bytes = archiveOf(count);
  for (auto _ : state) {
    CoreZipArchive archive(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!archive.open() || archive.entries().size() != static_cast<size_t>(count)) {
      state.SkipWithError("archive did not open");
      return;
    }
    benchmark::DoNotOptimize(archive.entries().data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The names as the directory holds them, copied out and sorted stably
// without regard to case: the work the reader cannot avoid.
void zipDirectorySort(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& bytes = archiveOf(count);
  const uint32_t directoryOffset = bytes[bytes.size() - 6] | (bytes[bytes.size() - 5] << 8) |
                                   (bytes[bytes.size() - 4] << 16) | (uint32_t(bytes[bytes.size() - 3]) << 24);
  auto lessNoCase = [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  };
  for (auto _ : state) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    size_t at = directoryOffset;
    for (int i = 0; i < count; ++i) {
      const size_t length = bytes[at + 28] | (bytes[at + 29] << 8);
      const size_t extra = bytes[at + 30] | (bytes[at + 31] << 8);
      const size_t comment = bytes[at + 32] | (bytes[at + 33] << 8);
      names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 46), length);
      at += 46 + length + extra + comment;
    }
    std::stable_sort(names.begin(), names.end(), lessNoCase);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(zipDirectoryCore)->Name("zipdirectory/core zip reader")->Arg(1024)->Arg(8192)->Arg(32768)->Arg(65535);
BENCHMARK(zipDirectorySort)->Name("zipdirectory/vector stable sort")->Arg(1024)->Arg(8192)->Arg(32768)->Arg(65535);
