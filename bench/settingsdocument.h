// SettingsDocument: the settings the settings benchmarks load and save, 100
// sections of 100 values each (10,000 entries of every kind a settings file
// holds), saved once into a temporary folder.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "foundation/urls/url.h"

namespace QEL {
class XmlSettings;
}

class SettingsDocument {
 public:
  static constexpr int kSections = 100;
  static constexpr int kValuesPerSection = 100;
  static constexpr const char* kName = "Benchmark";

  // Made on first use and kept: building it is no part of any measurement.
  // isReady tells whether the file could be written.
  static SettingsDocument& instance();

  SettingsDocument(const SettingsDocument&) = delete;
  SettingsDocument& operator=(const SettingsDocument&) = delete;

  bool isReady() const { return ready; }
  // The settings that were saved (no reference added).
  QEL::XmlSettings& settings() const { return *source; }
  // The saved file, left as it is by every benchmark.
  const QEL::Url& file() const { return savedFile; }
  const std::string& filePath() const { return savedPath; }
  // A file beside it that the save benchmarks write.
  const QEL::Url& scratchFile() const { return scratch; }
  const std::string& scratchPath() const { return scratchFilePath; }
  // The same entries as one JSON document.
  const nlohmann::json& equivalentJson() const { return json; }

 private:
  SettingsDocument();
  ~SettingsDocument();

  std::string folder;
  std::string savedPath;
  std::string scratchFilePath;
  QEL::Url savedFile;
  QEL::Url scratch;
  QEL::XmlSettings* source = nullptr;
  nlohmann::json json;
  bool ready = false;
};
