// Loading and saving a settings file of 10,000 entries. Loading stands
// beside expat parsing the same file (read from disk the same way), which
// is what our XML parser rests on; saving beside nlohmann-json writing the
// same entries as a JSON file the same safe way (temporary file, sync,
// rename, folder sync), since expat has no writer.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/text/string.h"
#include "foundation/settings/xmlsettings.h"
#include "settingsdocument.h"

namespace {

int64_t fileSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  return file ? static_cast<int64_t>(file.tellg()) : 0;
}

void loadWithLayers(benchmark::State& state) {
  const SettingsDocument& document = SettingsDocument::instance();
  if (!document.isReady()) {
    state.SkipWithError("the settings file could not be written");
    return;
  }
  QEL::XmlSettings* settings = new QEL::XmlSettings(QEL::String(SettingsDocument::kName));
  for (auto _ : state) {
    // Each load replaces the sections the one before made.
    if (!settings->loadFile(document.file())) {
      state.SkipWithError("the settings file did not load");
      break;
    }
    benchmark::DoNotOptimize(settings->getSections().count());
  }
  settings->release();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(document.filePath()));
}

void XMLCALL countAttributes(void* userData, const XML_Char* /*name*/, const XML_Char** attributes) {
  int64_t& count = *static_cast<int64_t*>(userData);
  for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
    ++count;
  }
}

void loadWithExpat(benchmark::State& state) {
  const SettingsDocument& document = SettingsDocument::instance();
  if (!document.isReady()) {
    state.SkipWithError("the settings file could not be written");
    return;
  }
  for (auto _ : state) {
    std::ifstream file(document.filePath(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    XML_Parser parser = XML_ParserCreate(nullptr);
    int64_t count = 0;
    XML_SetUserData(parser, &count);
    XML_SetStartElementHandler(parser, countAttributes);
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!parsed) {
      state.SkipWithError("expat refused the settings file");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(document.filePath()));
}

void saveWithLayers(benchmark::State& state) {
  const SettingsDocument& document = SettingsDocument::instance();
  if (!document.isReady()) {
    state.SkipWithError("the settings file could not be written");
    return;
  }
  for (auto _ : state) {
    if (!document.settings().saveFile(document.scratchFile())) {
      state.SkipWithError("the settings file was not saved");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(document.scratchPath()));
}

void saveWithNlohmann(benchmark::State& state) {
  const SettingsDocument& document = SettingsDocument::instance();
  if (!document.isReady()) {
    state.SkipWithError("the settings file could not be written");
    return;
  }
  const std::string path = document.scratchPath() + ".json";
  const std::string temporary = path + ".tmp";
  const std::string folder = path.substr(0, path.rfind('/'));
  for (auto _ : state) {
    // The same steps as the settings save: a temporary file brought to the
    // disk, put in place by rename, and the folder synced.
    const std::string text = document.equivalentJson().dump(1);
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool written = descriptor >= 0 &&
                         ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         ::fsync(descriptor) == 0;
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
      state.SkipWithError("the JSON file was not written");
      break;
    }
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor >= 0) {
      ::fsync(folderDescriptor);
      ::close(folderDescriptor);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileSize(path));
}

}  // namespace

BENCHMARK(loadWithLayers)->Name("settings/load/gearbay")->Unit(benchmark::kMillisecond);
BENCHMARK(loadWithExpat)->Name("settings/load/expat")->Unit(benchmark::kMillisecond);
BENCHMARK(saveWithLayers)->Name("settings/save/gearbay")->Unit(benchmark::kMillisecond);
BENCHMARK(saveWithNlohmann)->Name("settings/save/nlohmann")->Unit(benchmark::kMillisecond);
