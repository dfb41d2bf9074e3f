// Opening a 100-entry preset archive held in memory and inflating every
// entry through the plug-in core's zip reader, beside zlib inflating the
// same entries directly (offsets known in advance, CRC-32 checked as the
// reader does), so the ratio shows what the reader itself costs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/coreziparchive.h"

namespace {

struct PresetArchive {
  struct Entry {
    // Where the raw deflate data starts in bytes, past the local header and the name;
    // presetZipZlib reads from here without parsing anything.
    size_t dataOffset;
    size_t compressedSize;
    size_t size;
    uint32_t crc;
  };
  std::vector<uint8_t> bytes;
  std::vector<Entry> entries;
  size_t totalSize = 0;
};

// Zip fields are little-endian. Bits above the low 16 are dropped, so 0x04034B50 through put32
// comes out as 50 4B 03 04.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A preset: named parameters with values, repetitive as such files are.
std::string presetText(int index) {
  std::string text = "{\"preset\":" + std::to_string(index) + ",\"parameters\":[";
  uint32_t seed = 2166136261u ^ static_cast<uint32_t>(index);
  for (int p = 0; p < 400; ++p) {
    // Unsigned arithmetic wraps at 32 bits, which keeps the sequence defined and the same in each
    // run.
    seed = seed * 16777619u + 1013904223u;
    text += "{\"id\":" + std::to_string(p) + ",\"value\":" + std::to_string(seed % 1000) + "},";
  }
  // Each parameter ends in a comma, so an empty object follows the last one to keep the text valid
  // JSON.
  text += "{}]}";
  return text;
}

const PresetArchive& presetArchive() {
  static const PresetArchive archive = [] {
    PresetArchive built;
    std::vector<uint8_t> directory;
    for (int i = 0; i < 100; ++i) {
      // "99.preset" first, as the maker's archives are laid out.
      const std::string name = std::to_string(99 - i) + ".preset";
      const std::string text = presetText(i);
      z_stream z{};
      // Negative window bits ask for raw deflate without zlib's header and checksum, which is the
      // form a zip entry holds.
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      // deflateBound covers the worst case, so one deflate call with Z_FINISH can complete;
      // total_out then trims the string to what was written.
      std::string data(deflateBound(&z, text.size()), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(data.data());
      z.avail_out = static_cast<uInt>(data.size());
      deflate(&z, Z_FINISH);
      data.resize(z.total_out);
      deflateEnd(&z);
      const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                   static_cast<uInt>(text.size())));
      // Taken before the local header is appended, because the central directory must point at the
      // header and not at the data.
      const auto offset = static_cast<uint32_t>(built.bytes.size());
      // The local header and the central directory record share most fields in the same order, so
      // one loop writes both. The central one adds a version in front and, after the lengths,
      // comment length, disk, attributes and the local header's offset.
      for (std::vector<uint8_t>* header : {&built.bytes, &directory}) {
        const bool central = header == &directory;
        put32(*header, central ? 0x02014B50 : 0x04034B50);
        if (central) {
          put16(*header, 20);
        }
        put16(*header, 20);
        put16(*header, 0);
        put16(*header, 8);
        put32(*header, 0);
        put32(*header, crc);
        put32(*header, static_cast<uint32_t>(data.size()));
        put32(*header, static_cast<uint32_t>(text.size()));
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
      // The local header is in place and the data is not yet, so the current size is the data's
      // offset. For the first entry that is 30 header bytes plus 9 for "99.preset", 39.
      built.entries.push_back({built.bytes.size(), data.size(), text.size(), crc});
      built.totalSize += text.size();
      built.bytes.insert(built.bytes.end(), data.begin(), data.end());
    }
    // The directory goes behind the last entry, and the end record that follows gives its size and
    // offset. Both counts of 100 there must match the loop above.
    const auto directoryOffset = static_cast<uint32_t>(built.bytes.size());
    built.bytes.insert(built.bytes.end(), directory.begin(), directory.end());
    put32(built.bytes, 0x06054B50);
    put32(built.bytes, 0);
    put16(built.bytes, 100);
    put16(built.bytes, 100);
    put32(built.bytes, static_cast<uint32_t>(directory.size()));
    put32(built.bytes, directoryOffset);
    put16(built.bytes, 0);
    return built;
  }();
  return archive;
}

void presetZipCore(benchmark::State& state) {
  const PresetArchive& preset = presetArchive();
  // Holds any entry in one read: 400 parameters of at most 23 characters come to 9200, plus a
  // short frame.
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    // Constructed and opened in each pass, so reading the directory is part of the measured cost;
    // presetZipZlib has no such step.
    CoreZipArchive archive(preset.bytes.data(), static_cast<int32_t>(preset.bytes.size()));
    if (!archive.open() || archive.entries().size() != 100) {
      state.SkipWithError("archive did not open");
      return;
    }
    for (const CoreZipEntry& entry : archive.entries()) {
      std::unique_ptr<CoreStream> stream = archive.openEntryStream(entry);
      if (!stream || stream->read(buffer.data(), static_cast<int32_t>(buffer.size())) !=
                         static_cast<int32_t>(entry.uncompressedSize)) {
        state.SkipWithError("entry did not inflate");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // Both benchmarks count uncompressed bytes, so their rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * preset.totalSize));
}

void presetZipZlib(benchmark::State& state) {
  const PresetArchive& preset = presetArchive();
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    for (const PresetArchive::Entry& entry : preset.entries) {
      z_stream z{};
      inflateInit2(&z, -15);
      z.next_in = const_cast<Bytef*>(preset.bytes.data() + entry.dataOffset);
      z.avail_in = static_cast<uInt>(entry.compressedSize);
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      const int result = inflate(&z, Z_FINISH);
      // Called before the result is judged, so zlib's state is freed on the failure path too;
      // total_out can still be read afterwards.
      inflateEnd(&z);
      // Z_STREAM_END alone would accept a stream of the wrong length or content, so size and
      // CRC-32 are compared as well.
      if (result != Z_STREAM_END || z.total_out != entry.size ||
          crc32(0, buffer.data(), static_cast<uInt>(entry.size)) != entry.crc) {
        state.SkipWithError("entry did not inflate");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * preset.totalSize));
}

}  // namespace

BENCHMARK(presetZipCore)->Name("presetzip/100 entries/core zip reader");
BENCHMARK(presetZipZlib)->Name("presetzip/100 entries/zlib inflate");
