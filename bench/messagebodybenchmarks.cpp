// Decoding and encoding a message body of about 1 MB in each code, each
// beside nlohmann-json doing the same with the same bytes. The compressed
// codes run the same zlib in both columns; this system writes only 'JM',
// so encoding 'UB', 'ZM' and 'ZB' is the UBJSON archive and zlib's deflate
// after our writers, as a sender of those codes would do it.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"
#include "messagebodydocument.h"
#include "zlibcodec.h"

namespace {

// Together with isUBJson this splits a code into two independent questions, the inner format and
// whether zlib wraps it: for 'ZB' both answers are true, for 'JM' both are false.
bool isCompressed(uint32_t code) {
  return code == QEL::MessageBody::kCompressedJson || code == QEL::MessageBody::kCompressedUBJson;
}

bool isUBJson(uint32_t code) {
  return code == QEL::MessageBody::kUBJson || code == QEL::MessageBody::kCompressedUBJson;
}

// The body is a view over bytes the shared document keeps, made once before the loop, so the loop
// times loadFromData, with any inflating the code asks for, and the attribute count.
void decodeWithLayers(benchmark::State& state, uint32_t code) {
  const QEL::MessageBody body = MessageBodyDocument::instance().body(code);
  QEL::MessageAttributes message;
  for (auto _ : state) {
    // Each load first frees the tree of the one before, as a reused message does.
    if (!message.loadFromData(body)) {
      state.SkipWithError("the body did not load");
      break;
    }
    benchmark::DoNotOptimize(message.countAttributes());
  }
  // Counts the payload as sent, so a compressed code reports its compressed bytes.
  // decodeWithNlohmann counts the same size, which makes the two rates of one code comparable,
  // though not those of a plain code and its compressed twin.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.dataSize);
}

void decodeWithNlohmann(benchmark::State& state, uint32_t code) {
  const MessageBodyDocument& document = MessageBodyDocument::instance();
  const std::vector<uint8_t>& payload = document.payload(code);
  // The uncompressed twin of the payload, needed here for its length alone: for 'ZB' the payload
  // is the compressed UBJSON and this the UBJSON it was made from.
  const std::vector<uint8_t>& plain =
      document.payload(isUBJson(code) ? QEL::MessageBody::kUBJson : QEL::MessageBody::kJson);
  std::string inflated;
  for (auto _ : state) {
    // Declared inside the loop so that freeing the tree is timed here too, as it is for the reused
    // message in decodeWithLayers.
    nlohmann::json value;
    if (isCompressed(code)) {
      // Sized to the exact inflated length up front. The string lives outside the loop, so later
      // passes can reuse its memory, but the zero fill is timed in each pass.
      inflated.assign(plain.size(), '\0');
      if (!ZlibCodec::inflate(payload, inflated)) {
        state.SkipWithError("the body did not inflate");
        break;
      }
      value = isUBJson(code) ? nlohmann::json::from_ubjson(inflated) : nlohmann::json::parse(inflated);
    } else {
      value = isUBJson(code) ? nlohmann::json::from_ubjson(payload) : nlohmann::json::parse(payload);
    }
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}

void encodeWithLayers(benchmark::State& state, uint32_t code) {
  // Whatever the code, the tree comes from the plain JSON and is loaded before the loop, so no
  // decoding is timed.
  QEL::MessageAttributes message;
  if (!message.loadFromData(MessageBodyDocument::instance().body(QEL::MessageBody::kJson))) {
    state.SkipWithError("the document did not load");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    if (isUBJson(code)) {
      // Stream and archive are made anew in each pass, so their setup and release are timed and no
      // pass appends to the output of the last.
      QEL::MemoryStreamObject stream;
      QEL::UBJsonArchive archive(&stream, QEL::JsonArchive::kTypedObjects);
      if (!archive.saveAttributes("", message)) {
        state.SkipWithError("the tree was not written");
        break;
      }
      bytes = stream.getLength();
      if (isCompressed(code)) {
        bytes = static_cast<int64_t>(ZlibCodec::compress(stream.getData(), static_cast<size_t>(stream.getLength())).size());
      }
    } else {
      QEL::MessageBodyBuffer record;
      if (!message.saveToData(record)) {
        state.SkipWithError("the tree was not written");
        break;
      }
      bytes = record.body.dataSize;
      if (isCompressed(code)) {
        bytes = static_cast<int64_t>(ZlibCodec::compress(record.body.data, static_cast<size_t>(record.body.dataSize)).size());
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  // bytes holds the size from the last pass, which stands for the others because the tree does not
  // change. It is this writer's own output, whose length may differ from nlohmann's, so times
  // compare the columns more directly than rates.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void encodeWithNlohmann(benchmark::State& state, uint32_t code) {
  const nlohmann::json& value = MessageBodyDocument::instance().value();
  int64_t bytes = 0;
  for (auto _ : state) {
    if (isUBJson(code)) {
      const std::vector<uint8_t> written = nlohmann::json::to_ubjson(value);
      bytes = isCompressed(code) ? static_cast<int64_t>(ZlibCodec::compress(written).size())
                                 : static_cast<int64_t>(written.size());
    } else {
      // Indented as our writer indents a message body.
      const std::string written = value.dump(2);
      bytes = isCompressed(code) ? static_cast<int64_t>(ZlibCodec::compress(written).size())
                                 : static_cast<int64_t>(written.size());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// decode/JM/gearbay beside decode/JM/nlohmann, and so on.
[[maybe_unused]] const bool registered = [] {
  // Runs during static initialisation, before main, so the names exist when the library looks for
  // benchmarks to run. The document is not built here but when a benchmark first asks for it.
  for (const uint32_t code : MessageBodyDocument::kCodes) {
    const std::string name = MessageBodyDocument::codeName(code);
    benchmark::RegisterBenchmark(("decode/" + name + "/gearbay").c_str(), decodeWithLayers, code)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("decode/" + name + "/nlohmann").c_str(), decodeWithNlohmann, code)
        ->Unit(benchmark::kMillisecond);
  }
  for (const uint32_t code : MessageBodyDocument::kCodes) {
    const std::string name = MessageBodyDocument::codeName(code);
    benchmark::RegisterBenchmark(("encode/" + name + "/gearbay").c_str(), encodeWithLayers, code)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("encode/" + name + "/nlohmann").c_str(), encodeWithNlohmann, code)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
