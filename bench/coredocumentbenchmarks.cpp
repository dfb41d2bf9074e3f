// The hardware-access plug-in's own JSON reader and writer and UBJSON
// reader, each beside nlohmann-json doing the same job on the same bytes of
// a document of about 1 MB (the shape of a device state: objects of named
// numbers and texts inside arrays).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/io/corememorystream.h"

namespace {

// One sample document is built as a tree and written out as JSON and UBJSON, and the benchmarks
// below all draw on it through instance(). The readers pick the bytes that fit their format, the
// core writer starts from the tree, and the nlohmann writer from a value parsed from the JSON
// text. Each fetches the sample before its timed loop, so building it is not measured.
struct CoreDocumentSample {
  CoreAttributes tree;
  std::string json;
  std::string ubjson;

  CoreDocumentSample() {
    tree.setString("id", "Synchronize");
    CoreAttributeQueue* parameters = tree.append("parameters")->makeArray();
    for (int i = 0; i < 6000; ++i) {
      CoreAttributes* parameter = parameters->append()->makeObject();
      // For i = 40 the path is device/amp/channel8/knob40, the value 14.925 and the flags 8.
      parameter->setString("path", "device/amp/channel" + std::to_string(i % 16) + "/knob" + std::to_string(i));
      parameter->setInteger("tag", i);
      parameter->setFloat("value", i * 0.37 + 0.125);
      parameter->setInteger("flags", i & 31);
      CoreAttributeQueue* range = parameter->append("range")->makeArray();
      range->append()->setInteger(0);
      range->append()->setInteger(127);
    }
    // Both texts are taken only once the tree is complete, so they carry the same content.
    json = write(kCoreJson);
    ubjson = write(kCoreUbjson);
  }

  // The result is copied out with an explicit length, so zero bytes inside UBJSON survive and the
  // string outlives the local stream.
  std::string write(int32_t format, uint32_t options = CoreDocumentWriter::kCompact) const {
    CoreMemoryStream stream;
    CoreDocumentWriter(stream, format, options).write(tree);
    return std::string(reinterpret_cast<const char*>(stream.data()), std::size_t(stream.size()));
  }

  // The sample is built on the first call and shared from then on; it is const, so no benchmark
  // can change it for the next.
  static const CoreDocumentSample& instance() {
    static const CoreDocumentSample sample;
    return sample;
  }
};

void readWithCore(benchmark::State& state, int32_t format) {
  const CoreDocumentSample& sample = CoreDocumentSample::instance();
  const std::string& bytes = format == kCoreUbjson ? sample.ubjson : sample.json;
  CoreAttributes tree;
  for (auto _ : state) {
    // A new stream for each pass starts at the first byte again. The size is passed as int32_t, so
    // the document must stay below 2 GiB.
    CoreMemoryStream stream(bytes.data(), int32_t(bytes.size()));
    if (!CoreDocumentReader(stream, format).read(tree)) {
      state.SkipWithError("the document did not read");
      break;
    }
    benchmark::DoNotOptimize(tree.count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// A fresh value is built and destroyed in each pass, whereas readWithCore reads into one tree kept
// across passes. Malformed input would throw here instead of returning false.
void readWithNlohmann(benchmark::State& state, int32_t format) {
  const CoreDocumentSample& sample = CoreDocumentSample::instance();
  const std::string& bytes = format == kCoreUbjson ? sample.ubjson : sample.json;
  for (auto _ : state) {
    nlohmann::json value = format == kCoreUbjson ? nlohmann::json::from_ubjson(bytes) : nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void writeJsonWithCore(benchmark::State& state) {
  const CoreDocumentSample& sample = CoreDocumentSample::instance();
  CoreMemoryStream stream;
  for (auto _ : state) {
    // Without this each pass would add its document to the previous ones, and the stream would
    // keep growing.
    stream.clear();
    CoreDocumentWriter(stream, kCoreJson, CoreDocumentWriter::kCompact).write(sample.tree);
    benchmark::DoNotOptimize(stream.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.json.size()));
}

void writeJsonWithNlohmann(benchmark::State& state) {
  const CoreDocumentSample& sample = CoreDocumentSample::instance();
  // Parsed outside the loop, so that only dump() is timed.
  const nlohmann::json value = nlohmann::json::parse(sample.json);
  for (auto _ : state) {
    std::string text = value.dump();
    benchmark::DoNotOptimize(text.size());
  }
  // Both writers are rated by the size of the core writer's JSON, so their rates compare directly
  // even if dump() gives a text of another length.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.json.size()));
}

}  // namespace

BENCHMARK_CAPTURE(readWithCore, json, kCoreJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readWithNlohmann, json, kCoreJson)->Unit(benchmark::kMillisecond);
BENCHMARK(writeJsonWithCore)->Unit(benchmark::kMillisecond);
BENCHMARK(writeJsonWithNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readWithCore, ubjson, kCoreUbjson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readWithNlohmann, ubjson, kCoreUbjson)->Unit(benchmark::kMillisecond);
