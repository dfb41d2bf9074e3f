// Refusing a zip package whose directory lists 500,000 entries (45 MB, zip64)
// and one listing 1,000,000 entries that all name the same file, through the
// package reader, beside libzip opening the same archive as the reader would
// (read-only, consistency checked). Each reports its time and the peak memory
// it took beyond what the process held before (peak_extra_MiB, from the
// kernel's high-water mark, reset before each run; the archive's own bytes,
// archive_MiB, are held before). Goal for the reader: a refusal within 0.1 s
// and 50 MB.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../platform/qelsystem/src/zippackagearchive.h"

namespace {

void put(std::vector<uint8_t>& out, uint64_t value, int size) {
  for (int index = 0; index < size; ++index) {
    out.push_back(static_cast<uint8_t>(value >> (8 * index)));
  }
}

// Stored one-byte entries ("x"), with the zip64 end records that a count
// above 65,535 needs; every entry has its own name unless sameName.
std::vector<uint8_t> buildArchive(uint64_t count, bool sameName) {
  constexpr uint32_t kCrcOfX = 0x8CDC1683u;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> directory;
  bytes.reserve(count * 50);
  directory.reserve(count * 60);
  char name[16];
  for (uint64_t index = 0; index < count; ++index) {
    const int length = std::snprintf(name, sizeof name, "f%07llu.bin",
                                     static_cast<unsigned long long>(sameName ? 0 : index));
    const uint64_t offset = bytes.size();
    put(bytes, 0x04034B50, 4);
    put(bytes, 20, 2);
    put(bytes, 0, 2);
    put(bytes, 0, 2);
    put(bytes, 0, 4);
    put(bytes, kCrcOfX, 4);
    put(bytes, 1, 4);
    put(bytes, 1, 4);
    put(bytes, static_cast<uint64_t>(length), 2);
    put(bytes, 0, 2);
    bytes.insert(bytes.end(), name, name + length);
    bytes.push_back('x');

    put(directory, 0x02014B50, 4);
    put(directory, 45, 2);
    put(directory, 20, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 4);
    put(directory, kCrcOfX, 4);
    put(directory, 1, 4);
    put(directory, 1, 4);
    put(directory, static_cast<uint64_t>(length), 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 4);
    put(directory, offset, 4);
    directory.insert(directory.end(), name, name + length);
  }
  const uint64_t directoryAt = bytes.size();
  bytes.insert(bytes.end(), directory.begin(), directory.end());
  const uint64_t zip64At = bytes.size();
  put(bytes, 0x06064B50, 4);
  put(bytes, 44, 8);
  put(bytes, 45, 2);
  put(bytes, 45, 2);
  put(bytes, 0, 4);
  put(bytes, 0, 4);
  put(bytes, count, 8);
  put(bytes, count, 8);
  put(bytes, directory.size(), 8);
  put(bytes, directoryAt, 8);
  put(bytes, 0x07064B50, 4);
  put(bytes, 0, 4);
  put(bytes, zip64At, 8);
  put(bytes, 1, 4);
  put(bytes, 0x06054B50, 4);
  put(bytes, 0, 2);
  put(bytes, 0, 2);
  put(bytes, 0xFFFF, 2);
  put(bytes, 0xFFFF, 2);
  put(bytes, 0xFFFFFFFF, 4);
  put(bytes, 0xFFFFFFFF, 4);
  put(bytes, 0, 2);
  return bytes;
}

const std::vector<uint8_t>& archiveOf(uint64_t count, bool sameName) {
  static std::map<std::pair<uint64_t, bool>, std::vector<uint8_t>> built;
  auto found = built.find({count, sameName});
  if (found == built.end()) found = built.emplace(std::make_pair(count, sameName), buildArchive(count, sameName)).first;
  return found->second;
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
int64_t statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size(), key) == 0) {
      return std::stoll(line.substr(key.size()));
    }
  }
  return 0;
}

// The high-water mark starts again from the present resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void reportPeak(benchmark::State& state, int64_t residentBeforeKb, int64_t peakKb) {
  state.counters["peak_extra_MiB"] = static_cast<double>(std::max<int64_t>(peakKb - residentBeforeKb, 0)) / 1024.0;
}

void refusedByThePackageReader(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = archiveOf(static_cast<uint64_t>(state.range(0)), state.range(1) != 0);
  int64_t worstPeakKb = 0;
  int64_t residentKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint8_t> copy = bytes;  // the reader keeps the bytes it is given
    resetPeak();
    residentKb = statusKilobytes("VmRSS:");
    state.ResumeTiming();
    QEL::ZipPackageArchive::Error error = QEL::ZipPackageArchive::Error::kNone;
    auto archive = QEL::ZipPackageArchive::fromBytes(std::move(copy), error);
    if (archive != nullptr || error != QEL::ZipPackageArchive::Error::kTooManyEntries) {
      state.SkipWithError("the archive was not refused for its entry count");
      return;
    }
    state.PauseTiming();
    worstPeakKb = std::max(worstPeakKb, statusKilobytes("VmHWM:") - residentKb);
    state.ResumeTiming();
  }
  reportPeak(state, 0, worstPeakKb);
  state.counters["archive_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
}

void openedByLibzip(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = archiveOf(static_cast<uint64_t>(state.range(0)), state.range(1) != 0);
  int64_t worstPeakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    const int64_t residentKb = statusKilobytes("VmRSS:");
    state.ResumeTiming();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
      zip_source_free(source);
    } else {
      benchmark::DoNotOptimize(zip_get_num_entries(archive, 0));
      zip_discard(archive);
    }
    state.PauseTiming();
    worstPeakKb = std::max(worstPeakKb, statusKilobytes("VmHWM:") - residentKb);
    state.ResumeTiming();
  }
  reportPeak(state, 0, worstPeakKb);
}

}  // namespace

BENCHMARK(refusedByThePackageReader)
    ->Name("zippackage refusal/package reader")
    ->Args({500000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(openedByLibzip)
    ->Name("zippackage refusal/libzip opening")
    ->Args({500000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
