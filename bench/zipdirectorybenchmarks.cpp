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

#include "core/io/coreziparchive.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Stored one-byte entries ("x") under names in no particular order.
std::vector<uint8_t> buildArchive(int count) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> directory;
  uint32_t seed = 2166136261u;
  for (int i = 0; i < count; ++i) {
    seed = seed * 16777619u + 1013904223u;
    const std::string name = "Bank" + std::to_string(seed % 97) + "/Preset" + std::to_string(seed >> 8) + ".preset";
    const auto offset = static_cast<uint32_t>(bytes.size());
    for (std::vector<uint8_t>* header : {&bytes, &directory}) {
      const bool central = header == &directory;
      put32(*header, central ? 0x02014B50 : 0x04034B50);
      if (central) {
        put16(*header, 20);
      }
      put16(*header, 20);
      put16(*header, 0);
      put16(*header, 0);
      put32(*header, 0);
      put32(*header, 0x8CDC1683);  // CRC-32 of "x"
      put32(*header, 1);
      put32(*header, 1);
      put16(*header, static_cast<uint32_t>(name.size()));
      put16(*header, 0);
      if (central) {
        put16(*header, 0);
        put16(*header, 0);
        put16(*header, 0);
        put32(*header, 0);
        put32(*header, offset);
      }
      header->insert(header->end(), name.begin(), name.end());
    }
    bytes.push_back('x');
  }
  const auto directoryOffset = static_cast<uint32_t>(bytes.size());
  bytes.insert(bytes.end(), directory.begin(), directory.end());
  put32(bytes, 0x06054B50);
  put32(bytes, 0);
  put16(bytes, static_cast<uint32_t>(count));
  put16(bytes, static_cast<uint32_t>(count));
  put32(bytes, static_cast<uint32_t>(directory.size()));
  put32(bytes, directoryOffset);
  put16(bytes, 0);
  return bytes;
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
      names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + 46), length);
      at += 46 + length;
    }
    std::stable_sort(names.begin(), names.end(), lessNoCase);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(zipDirectoryCore)->Name("zipdirectory/core zip reader")->Arg(1024)->Arg(8192)->Arg(32768)->Arg(65535);
BENCHMARK(zipDirectorySort)->Name("zipdirectory/vector stable sort")->Arg(1024)->Arg(8192)->Arg(32768)->Arg(65535);
