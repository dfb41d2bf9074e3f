// The conditional processing instructions of XML documents read through the
// XML archive (skin files among them): a block opened by <?platform win?> and
// closed by <?platform?> is read only where its condition holds.
#pragma once

#include "foundation/text/string.h"

namespace QEL {

class ConditionEvaluator {
 public:
  // Reads one configuration value as text; false when the key is absent.
  using ConfigurationReader = bool (*)(String& out, const char* section, const char* key);

  // Sets or clears the reader's skip flag for the instruction (target, data).
  // Targets may carry the prefixes "nested:" and then "not:"; a target that
  // names no condition leaves the flag as it was (before any "not:").
  static void evaluate(bool& skip, const IStringObject* target, const IStringObject* data);

  // The "defined" condition reads section "XML.Parsers", key "definitions"
  // of the configuration registry; a reader set here replaces that source
  // (tests), null goes back to the registry.
  static void setConfigurationReader(ConfigurationReader reader);

  // The language the "language" condition compares with: the locale
  // manager's language when first asked, kept for the life of the process.
  static const char* currentLanguage();
};

}  // namespace QEL
