/*
 * Builds one set of generated values in two forms, a QEL::XmlSettings and a JSON document, and
 * saves the first into a fresh temporary folder. The constructor fills both in a single pass, so
 * each entry has its counterpart under the same section and name; the destructor releases the
 * settings and removes the folder.
 */
#include "settingsdocument.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "foundation/storage/attributes.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "foundation/settings/xmlsettings.h"

namespace {

QEL::Url fileIn(const std::string& folder, const char* name) {
  QEL::Url url;
  url.fromPosixPath(folder.c_str(), QEL::IUrlBase::kFolder);
  url.descend(QEL::String(name), QEL::IUrlBase::kFile);
  return url;
}

}  // namespace

SettingsDocument& SettingsDocument::instance() {
  static SettingsDocument document;
  return document;
}

SettingsDocument::SettingsDocument() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gearbay-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name. On failure
  // folder stays empty, source null and ready false; check isReady before calling settings, which
  // dereferences source.
  if (mkdtemp(pattern.data()) == nullptr) {
    return;
  }
  folder = pattern;
  savedFile = fileIn(folder, "Benchmark.settings");
  scratch = fileIn(folder, "Scratch.settings");
  savedPath = folder + "/Benchmark.settings";
  scratchFilePath = folder + "/Scratch.settings";

  source = new QEL::XmlSettings(QEL::String(kName));
  json = {{"name", kName}, {"version", 1}, {"sections", nlohmann::json::array()}};
  char text[64];
  for (int section = 0; section < kSections; ++section) {
    std::snprintf(text, sizeof text, "Section%03d", section);
    nlohmann::json values = nlohmann::json::object();
    QEL::Attributes* attributes = source->getAttributes(QEL::String(text));
    for (int index = 0; index < kValuesPerSection; ++index) {
      char name[32];
      std::snprintf(name, sizeof name, "value%02d", index);
      QEL::Variant value;
      switch (index % 5) {
        case 0:
          // Unique among the integers, as section stays below 1000: index 5 in section 2 gives
          // 5002.
          value.setInt(index * 1000 + section);
          values[name] = index * 1000 + section;
          break;
        case 1:
          value.setFloat(index + 0.25);
          values[name] = index + 0.25;
          break;
        case 2:
          std::snprintf(text, sizeof text, "Text %d/%d <with> \"markup\" & more", section, index);
          value.setString(QEL::String(text));
          values[name] = text;
          break;
        case 3:
          // Reads as a number: written with the marker that keeps it a text.
          std::snprintf(text, sizeof text, "0%d", index);
          value.setString(QEL::String(text));
          values[name] = text;
          break;
        default:
          value.setBool(true);
          values[name] = 1;
          break;
      }
      attributes->setAttribute(QEL::MutableCString(name), value, 0);
    }
    // Cases 2 and 3 overwrite text, so the section name is formatted again; otherwise the path
    // would be "098", left by index 98.
    std::snprintf(text, sizeof text, "Section%03d", section);
    json["sections"].push_back({{"path", text}, {"values", std::move(values)}});
  }
  ready = source->saveFile(savedFile) && std::filesystem::exists(savedPath);
}

SettingsDocument::~SettingsDocument() {
  if (source != nullptr) {
    source->release();
  }
  if (!folder.empty()) {
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}
