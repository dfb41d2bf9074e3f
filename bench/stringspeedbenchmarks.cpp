// The costs of the String value every layer passes text in, each beside
// std::u16string doing the same job: a string made from 8-bit text of about
// 20 and 200 characters ('ASCI' and UTF-8; the text is plain ASCII, so the
// anchor widens byte by byte, which is what decoding it amounts to), and
// 10,000 characters appended one at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "foundation/text/string.h"

namespace {

std::string asciiText(int64_t length) {
  static const char kWords[] = "Preset bank for the clean channel, amp 3 of 4; ";
  std::string text;
  while (static_cast<int64_t>(text.size()) < length) {
    text += kWords;
  }
  text.resize(static_cast<size_t>(length));
  return text;
}

void fromTextWithString(benchmark::State& state, uint32_t encoding) {
  const std::string text = asciiText(state.range(0));
  for (auto _ : state) {
    QEL::String made(text.c_str(), encoding);
    benchmark::DoNotOptimize(made.characters());
  }
}

void fromTextWithU16string(benchmark::State& state) {
  const std::string text = asciiText(state.range(0));
  for (auto _ : state) {
    // Up to the terminator, as the String reads it.
    const char* bytes = text.c_str();
    std::u16string made(bytes, bytes + std::char_traits<char>::length(bytes));
    benchmark::DoNotOptimize(made.data());
  }
}

void appendWithString(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    QEL::String text;
    for (int64_t index = 0; index < count; ++index) {
      const char16_t character = static_cast<char16_t>(u'a' + index % 26);
      text.append(&character, 1);
    }
    benchmark::DoNotOptimize(text.characters());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void appendWithU16string(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    std::u16string text;
    for (int64_t index = 0; index < count; ++index) {
      text.push_back(static_cast<char16_t>(u'a' + index % 26));
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK_CAPTURE(fromTextWithString, ascii, QEL::kEncodingAscii)->Name("string/from8bit/gearbay")->Arg(20)->Arg(200);
BENCHMARK_CAPTURE(fromTextWithString, utf8, QEL::kEncodingUtf8)->Name("string/fromutf8/gearbay")->Arg(20)->Arg(200);
BENCHMARK(fromTextWithU16string)->Name("string/from8bit/u16string")->Arg(20)->Arg(200);
BENCHMARK(appendWithString)->Name("string/append1/gearbay")->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(appendWithU16string)->Name("string/append1/u16string")->Arg(10000)->Unit(benchmark::kMicrosecond);
