/*
 * Decides whether a conditional block is skipped, from a target that names the condition and a
 * data text to test. evaluate strips the prefixes from the target, sets skip by the name that
 * remains, then applies negation and nesting in that order. Platform and configuration are
 * compared with fixed constants, the language is read once per process, and the defined names come
 * from a replaceable reader or else from the configuration registry.
 */
#include "foundation/settings/skinconditions.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "foundation/settings/configurationregistry.h"
#include "foundation/text/mutablecstring.h"
#include "qel/locale.h"

namespace QEL {
namespace {

// The product answers as the Windows x64 desktop build in its release
// configuration: the skin files were written with that build's blocks as
// the ones to read.
constexpr std::string_view kPlatform = "win";
constexpr std::string_view kPlatformArch = "win_x64";
constexpr std::string_view kConfiguration = "release";

constexpr std::string_view kNestedPrefix = "nested:";
constexpr std::string_view kNotPrefix = "not:";

// Null selects the registry reader in definitions(). The release store and the acquire load make
// sure that a thread which sees a new reader also sees what was written before it was set.
std::atomic<ConditionEvaluator::ConfigurationReader> configurationReader{nullptr};

std::string asciiText(const IStringObject* text) {
  if (text == nullptr) {
    return {};
  }
  return MutableCString::fromString(String(const_cast<IStringObject*>(text)), kEncodingAscii).str();
}

bool removePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Skips unless the data is empty or names the value somewhere in it.
bool skipUnlessNamed(std::string_view data, std::string_view value) {
  // This is a substring test: for the value "win", the data "win,mac" and "win_x64" are both read,
  // while "mac" is skipped.
  return !data.empty() && data.find(value) == std::string_view::npos;
}

bool readConfigurationRegistry(String& out, const char* section, const char* key) {
  Registry* registry = Registry::instance();
  return registry != nullptr && Registry::getValueString(out, *registry, section, key);
}

std::string definitions() {
  String text;
  ConditionEvaluator::ConfigurationReader reader = configurationReader.load(std::memory_order_acquire);
  if (reader == nullptr) {
    reader = &readConfigurationRegistry;
  }
  if (!reader(text, "XML.Parsers", "definitions")) {
    // With no definitions, a "defined" test skips for any data that is not empty.
    return {};
  }
  return MutableCString::fromString(text, kEncodingAscii).str();
}

}  // namespace

void ConditionEvaluator::setConfigurationReader(ConfigurationReader reader) {
  configurationReader.store(reader, std::memory_order_release);
}

const char* ConditionEvaluator::currentLanguage() {
  // Filled on the first call and kept, so a language change during the run is not noticed here.
  static const std::string language = [] {
    ILocaleManager* manager = QELGetLocaleManager();
    const char* code = manager != nullptr ? manager->getLanguage() : nullptr;
    return std::string(code != nullptr ? code : "");
  }();
  return language.c_str();
}

void ConditionEvaluator::evaluate(bool& skip, const IStringObject* target, const IStringObject* data) {
  const bool old = skip;
  const std::string targetText = asciiText(target);
  const std::string dataText = asciiText(data);
  std::string_view name = targetText;
  const std::string_view value = dataText;

  // The prefixes are recognised in this order only: "nested:not:platform" loses both, while
  // "not:nested:platform" leaves a name that fits no case below.
  const bool nested = removePrefix(name, kNestedPrefix);
  const bool negate = removePrefix(name, kNotPrefix);

  // A name that fits no case leaves skip as it came in.
  if (name == "platform") {
    skip = skipUnlessNamed(value, kPlatform);
  } else if (name == "platform_arch") {
    skip = skipUnlessNamed(value, kPlatformArch);
  } else if (name == "platform64" || name == "desktop_platform") {
    skip = value == "0";
  } else if (name == "config") {
    skip = !value.empty() && !equalsIgnoringCase(value, kConfiguration);
  } else if (name == "language") {
    skip = skipUnlessNamed(value, currentLanguage());
  } else if (name == "defined") {
    // The search runs the other way round here: the data must occur within the definitions text.
    skip = !value.empty() && definitions().find(value) == std::string::npos;
  }

  if (negate) {
    skip = !skip;
  }
  // Comes after the negation, so that "not:" cannot reopen a block inside a skipped one: with old
  // true, skip ends true whatever the inner condition gave.
  if (nested && old) {
    skip = true;
  }
}

}  // namespace QEL
