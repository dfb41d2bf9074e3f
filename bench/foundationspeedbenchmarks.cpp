// The foundation's costs that grow with the shape of the work: wide JSON
// and XML objects, the preset document through the XML archive, long
// attribute lists, loads on several threads, bursts of posts,
// long string dictionaries and documents saved to files. Each stands beside
// the plain library or container doing the same job, at several sizes where
// growth is the question.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <expat.h>

#include "foundation/messaging/message.h"
#include "foundation/settings/xmlarchive.h"
#include "foundation/storage/attributes.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "messagebodydocument.h"
#include "qel/filesystem.h"
#include "qel/system.h"
#include "qel/textvalues.h"
#include "settingsdocument.h"

namespace {

// For 3 keys the text is {"key0":0,"key1":1,"key2":2}; for none it is {}. The names are distinct,
// so the loaded object has as many members as asked for.
std::string wideObject(int64_t keys) {
  std::string text = "{";
  for (int64_t index = 0; index < keys; ++index) {
    text += (index == 0 ? "\"key" : ",\"key") + std::to_string(index) + "\":" + std::to_string(index);
  }
  return text + "}";
}

// The body only borrows the text: the string must outlive it and stay unchanged. The cast is there
// because the body's pointer is not const.
QEL::MessageBody jsonBody(const std::string& text) {
  QEL::MessageBody body;
  body.formatCode = QEL::MessageBody::kJson;
  body.data = const_cast<char*>(text.data());
  body.dataSize = static_cast<int32_t>(text.size());
  return body;
}

// ---- one object with N keys ----

void wideLoadWithLayers(benchmark::State& state) {
  const std::string text = wideObject(state.range(0));
  // One message takes all the loads, so from the second pass on it has been loaded before, while
  // the nlohmann loop builds and destroys a new value in each pass.
  QEL::MessageAttributes message;
  for (auto _ : state) {
    if (!message.loadFromData(jsonBody(text))) {
      state.SkipWithError("the object did not load");
      break;
    }
    benchmark::DoNotOptimize(message.countAttributes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void wideLoadWithNlohmann(benchmark::State& state) {
  const std::string text = wideObject(state.range(0));
  for (auto _ : state) {
    nlohmann::json value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The same wide object as the XML archive writes it.
std::string wideXml(int64_t keys) {
  QEL::Attributes list;
  for (int64_t index = 0; index < keys; ++index) {
    QEL::Variant value;
    value.setInt(index);
    list.setAttribute(("key" + std::to_string(index)).c_str(), value, 0);
  }
  QEL::MemoryStreamObject stream;
  {
    // The inner scope destroys the archive before the stream's bytes are read, so anything it
    // still writes on closing is included.
    QEL::XmlArchive archive(&stream, 0);
    if (!archive.saveAttributes("Root", list)) {
      // An empty text stands for failure. Expat refuses it as a document without a root element,
      // so that benchmark reports an error instead of timing nothing.
      return {};
    }
  }
  return std::string(static_cast<const char*>(stream.getData()), size_t(stream.getLength()));
}

void wideXmlLoadWithLayers(benchmark::State& state) {
  std::string text = wideXml(state.range(0));
  for (auto _ : state) {
    // Stream, target list and archive are new in each pass: the previous load has read its stream,
    // and the list has to start empty. Their setup and destruction are part of the time.
    QEL::MemoryStreamObject stream(text.data(), static_cast<int>(text.size()));
    QEL::Attributes target;
    QEL::XmlArchive archive(&stream, 0);
    // The name has to be the one wideXml saved the list under.
    if (!archive.loadAttributes("Root", target)) {
      state.SkipWithError("the object did not load");
      break;
    }
    benchmark::DoNotOptimize(target.countAttributes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The anchor of the XML load: nlohmann parsing the same keys and values
// written as JSON.
void wideXmlLoadWithNlohmann(benchmark::State& state) {
  const std::string text = wideObject(state.range(0));
  for (auto _ : state) {
    nlohmann::json value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value.size());
  }
  // Counts the bytes of the JSON text, not of the XML, so compare this entry with the other XML
  // loads by time rather than by bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void XMLCALL countStarts(void* userData, const XML_Char*, const XML_Char** attributes) {
  int64_t& count = *static_cast<int64_t*>(userData);
  // Expat passes names and values alternately and ends the array with a null pointer, hence the
  // step of two. An element with two attributes adds 3 to the count: two here and one for itself.
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
    ++count;
  }
  ++count;
}

// The baseline of the XML loads: expat parses the text and counts elements
// and attributes, about the least a loader can do with them.
bool countWithExpat(const std::string& text, int64_t& count) {
  // An expat parser handles a single document, so each call creates its own and its cost is timed
  // too. The result is kept in a variable so that the parser is freed whether or not the text was
  // accepted.
  XML_Parser parser = XML_ParserCreate(nullptr);
  count = 0;
  XML_SetUserData(parser, &count);
  XML_SetStartElementHandler(parser, countStarts);
  // The final 1 marks this as the last piece of input; without it a text cut off in the middle
  // would not be reported as an error.
  const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return parsed;
}

void wideXmlLoadWithExpat(benchmark::State& state) {
  const std::string text = wideXml(state.range(0));
  for (auto _ : state) {
    int64_t count = 0;
    if (!countWithExpat(text, count)) {
      state.SkipWithError("expat refused the object");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// ---- the 1 MB preset document as the XML archive writes it ----

const std::string& presetXml() {
  // Built once, by the first caller, by loading the JSON form of the document and saving it again
  // as XML. If either step fails the cached text stays empty, which both preset benchmarks check
  // for.
  static const std::string text = [] {
    QEL::MessageAttributes message;
    if (!message.loadFromData(MessageBodyDocument::instance().body(QEL::MessageBody::kJson))) {
      return std::string();
    }
    QEL::MemoryStreamObject stream;
    {
      QEL::XmlArchive archive(&stream, 0);
      if (!archive.saveAttributes("Root", message)) {
        return std::string();
      }
    }
    return std::string(static_cast<const char*>(stream.getData()), size_t(stream.getLength()));
  }();
  return text;
}

void presetXmlLoadWithLayers(benchmark::State& state) {
  // A copy, which gives the stream a writable buffer while the shared text stays const.
  std::string text = presetXml();
  for (auto _ : state) {
    QEL::MemoryStreamObject stream(text.data(), static_cast<int>(text.size()));
    QEL::Attributes target;
    QEL::XmlArchive archive(&stream, 0);
    if (text.empty() || !archive.loadAttributes("Root", target)) {
      state.SkipWithError("the document did not load");
      break;
    }
    benchmark::DoNotOptimize(target.countAttributes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void presetXmlLoadWithExpat(benchmark::State& state) {
  const std::string& text = presetXml();
  for (auto _ : state) {
    int64_t count = 0;
    if (text.empty() || !countWithExpat(text, count)) {
      state.SkipWithError("expat refused the document");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// ---- get by name in a list of 10,000 ----

std::vector<std::string> keyNames(int64_t count) {
  std::vector<std::string> names;
  for (int64_t index = 0; index < count; ++index) {
    // Scatters the names so that they are not inserted in numeric order. 7919 is prime and shares
    // no factor with 100 or 10,000, so each number comes up exactly once: for 100 names the order
    // starts 0, 19, 38, 57.
    names.push_back("parameter" + std::to_string(index * 7919 % count));
  }
  return names;
}

void getWithAttributes(benchmark::State& state) {
  const std::vector<std::string> names = keyNames(state.range(0));
  QEL::Attributes list;
  std::vector<QEL::MutableCString> keys;
  for (size_t index = 0; index < names.size(); ++index) {
    QEL::Variant value;
    value.setInt(int64_t(index));
    list.setAttribute(names[index].c_str(), value, 0);
    // Looks the names up in another order than they were inserted, in strides of 31. As 31 has no
    // factor in common with either list size, one round visits each name once, and each lookup
    // finds its entry. The key strings are made here so that the loop does not time their
    // construction.
    keys.emplace_back(names[(index * 31) % names.size()].c_str());
  }
  size_t next = 0;
  for (auto _ : state) {
    QEL::Variant value;
    benchmark::DoNotOptimize(list.getAttribute(value, keys[next]));
    // Wraps around with a comparison, which keeps a division out of the very short timed step.
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}

void getWithUnorderedMap(benchmark::State& state) {
  const std::vector<std::string> names = keyNames(state.range(0));
  std::unordered_map<std::string, int64_t> map;
  std::vector<std::string> keys;
  for (size_t index = 0; index < names.size(); ++index) {
    map.emplace(names[index], int64_t(index));
    // The same stride as in getWithAttributes, so both benchmarks ask for the same names in the
    // same sequence.
    keys.push_back(names[(index * 31) % names.size()]);
  }
  size_t next = 0;
  for (auto _ : state) {
    auto found = map.find(keys[next]);
    benchmark::DoNotOptimize(found);
    next = next + 1 == keys.size() ? 0 : next + 1;
  }
}

// ---- 8 loads of the 1 MB document on each of T threads ----

void threadedLoadsWithLayers(benchmark::State& state) {
  // Shared by all the threads and only read by them; the join at the end of each pass keeps it
  // alive for as long as they use it.
  const QEL::MessageBody body = MessageBodyDocument::instance().body(QEL::MessageBody::kJson);
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Starting and joining the threads is part of the time. The work grows with their number: 4
    // threads do 32 loads where one does 8, so perfect scaling would show as an unchanged time per
    // iteration.
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
      workers.emplace_back([&body] {
        for (int load = 0; load < 8; ++load) {
          QEL::MessageAttributes message;
          benchmark::DoNotOptimize(message.loadFromData(body));
        }
      });
    }
    for (auto& worker : workers) {
      worker.join();
    }
  }
  // The cast comes first so that the whole product is computed in 64 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * threads * 8 * body.dataSize);
}

void threadedLoadsWithNlohmann(benchmark::State& state) {
  // The threads parse this one buffer in place, each into values of its own, so they share no
  // parsed data.
  const std::vector<uint8_t>& payload = MessageBodyDocument::instance().payload(QEL::MessageBody::kJson);
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (int thread = 0; thread < threads; ++thread) {
      workers.emplace_back([&payload] {
        for (int load = 0; load < 8; ++load) {
          nlohmann::json value = nlohmann::json::parse(payload);
          benchmark::DoNotOptimize(value.size());
        }
      });
    }
    for (auto& worker : workers) {
      worker.join();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * threads * 8 *
                          static_cast<int64_t>(payload.size()));
}

// ---- post N messages on one thread, then dispatch them ----

class CountingObserver final : public QEL::IObserver {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void notify(QEL::ISubject*, QEL::IMessage*) override { ++delivered; }
  int64_t delivered = 0;
};

void postWithSignalHandler(benchmark::State& state) {
  QEL::ISignalHandler* handler = QELGetSignalHandler();
  CountingObserver observer;
  const QEL::MutableCString id("tick");
  for (auto _ : state) {
    for (int64_t index = 0; index < state.range(0); ++index) {
      // The message is not released here, whereas the deque version, which plays the handler's
      // part itself, releases each one after delivery.
      handler->post(&observer, (new QEL::Message(id))->asMessage(), 0);
    }
    handler->dispatch();
  }
  // The handler outlives this function and the observer does not, so it has to drop the observer
  // before the stack frame goes.
  handler->forgetObserver(&observer);
  benchmark::DoNotOptimize(observer.delivered);
}

void postWithMutexAndDeque(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::pair<CountingObserver*, QEL::IMessage*>> queue;
  CountingObserver observer;
  const QEL::MutableCString id("tick");
  for (auto _ : state) {
    for (int64_t index = 0; index < state.range(0); ++index) {
      QEL::IMessage* message = (new QEL::Message(id))->asMessage();
      // One lock for each message, as a queue open to other threads would need; the message is
      // created before the lock is taken.
      std::lock_guard lock(mutex);
      queue.emplace_back(&observer, message);
    }
    for (;;) {
      std::pair<CountingObserver*, QEL::IMessage*> entry;
      {
        // Held only while an entry is taken out, and also given up by the break on an empty queue.
        // Delivery runs without it, so an observer that posted again would not deadlock on the
        // mutex.
        std::lock_guard lock(mutex);
        if (queue.empty()) {
          break;
        }
        entry = queue.front();
        queue.pop_front();
      }
      entry.first->notify(nullptr, entry.second);
      entry.second->release();
    }
  }
  benchmark::DoNotOptimize(observer.delivered);
}

// ---- a string dictionary filled with N new keys ----

void fillStringDictionary(benchmark::State& state) {
  // The keys are converted ahead of the loop, so only the filling is timed, together with creating
  // and releasing the dictionary. They are all different, so no set replaces an earlier entry.
  std::vector<QEL::String> keys;
  for (int64_t index = 0; index < state.range(0); ++index) {
    keys.emplace_back(("key" + std::to_string(index)).c_str());
  }
  const QEL::String value("value");
  for (auto _ : state) {
    QEL::IStringDictionary* dictionary = QELCreateStringDictionary();
    for (const QEL::String& key : keys) {
      dictionary->set(key.object(), value.object());
    }
    benchmark::DoNotOptimize(dictionary->count());
    dictionary->release();
  }
}

void fillVectorAndMap(benchmark::State& state) {
  std::vector<std::u16string> keys;
  for (int64_t index = 0; index < state.range(0); ++index) {
    const std::string key = "key" + std::to_string(index);
    keys.emplace_back(key.begin(), key.end());
  }
  const std::u16string value = u"value";
  for (auto _ : state) {
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    // Maps each key to its position in the vector, which keeps the order of insertion. The size
    // before the append is the position the new entry will get: key0 is stored with 0, key1 with
    // 1. A key already present would fail the emplace and add nothing.
    std::unordered_map<std::u16string, size_t> index;
    for (const std::u16string& key : keys) {
      if (index.emplace(key, entries.size()).second) {
        entries.emplace_back(key, value);
      }
    }
    benchmark::DoNotOptimize(entries.size());
  }
}

// ---- the 1 MB document saved by the JSON archive, to memory and to a file ----

void jsonSave(benchmark::State& state, bool toFile) {
  QEL::MessageAttributes message;
  const SettingsDocument& files = SettingsDocument::instance();
  // The scratch file's readiness is required for the memory variant too, so either both variants
  // run or neither does.
  if (!message.loadFromData(MessageBodyDocument::instance().body(QEL::MessageBody::kJson)) || !files.isReady()) {
    state.SkipWithError("the document did not load");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    // Opening or creating the stream is inside the timed loop, and so is its release, so the file
    // variant also pays for opening and closing the file.
    QEL::IByteStream* stream = toFile ? QELGetFileSystem()->openStream(files.scratchFile(), QEL::FileOpenMode::kCreateFile, 0)
                                      : new QEL::MemoryStreamObject();
    bool saved = false;
    {
      // Scoped so that the archive is gone before the length is read and the stream released; it
      // works on that stream and must not outlive it.
      QEL::JsonArchive archive(stream, 0);
      saved = archive.saveAttributes("", message);
    }
    // Has to be read before the release, which may destroy the stream. The value of the last pass
    // serves for all of them, as each saves the same document.
    bytes = stream->getLength();
    stream->release();
    if (!saved) {
      state.SkipWithError("the document was not written");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

}  // namespace

// The sizes make growth visible: from 1,000 to 32,000 keys a linear load takes about 32 times as
// long, a quadratic one about 1,024 times.
BENCHMARK(wideLoadWithLayers)->Name("wideobject/JM/gearbay")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(wideLoadWithNlohmann)->Name("wideobject/JM/nlohmann")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(wideXmlLoadWithLayers)->Name("wideobject/XML/gearbay")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(wideXmlLoadWithNlohmann)->Name("wideobject/XML/nlohmann")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(wideXmlLoadWithExpat)->Name("wideobject/XML/expat")->Arg(1000)->Arg(4000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(presetXmlLoadWithLayers)->Name("xmlarchive/preset/gearbay")->Unit(benchmark::kMillisecond);
BENCHMARK(presetXmlLoadWithExpat)->Name("xmlarchive/preset/expat")->Unit(benchmark::kMillisecond);
// A lookup that does not depend on the length of the list takes about the same time at both sizes.
BENCHMARK(getWithAttributes)->Name("attributes/get/gearbay")->Arg(100)->Arg(10000);
BENCHMARK(getWithUnorderedMap)->Name("attributes/get/unordered_map")->Arg(100)->Arg(10000);
// Real time is needed because the main thread mostly waits in join, and its processor time would
// leave out the work of the others.
BENCHMARK(threadedLoadsWithLayers)->Name("threads/8loads/gearbay")->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(threadedLoadsWithNlohmann)->Name("threads/8loads/nlohmann")->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(postWithSignalHandler)->Name("post/gearbay")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(postWithMutexAndDeque)->Name("post/mutex_deque")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(fillStringDictionary)->Name("stringdictionary/fill/gearbay")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(fillVectorAndMap)->Name("stringdictionary/fill/vector_map")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
// The captured flag picks the target: false saves to memory, true to the scratch file, so the
// difference between the two entries is the cost of the file.
BENCHMARK_CAPTURE(jsonSave, memory, false)->Name("jsonsave/memory")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(jsonSave, file, true)->Name("jsonsave/file")->Unit(benchmark::kMillisecond);
