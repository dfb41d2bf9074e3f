// The process-wide locale object: English texts for numbers, dates, times,
// durations, byte sizes and rates under a settable language code.
#pragma once

#include "languagesetting.h"
#include "qel/localeformat.h"

namespace QEL {

// Callers share one object, reached through instance(). Its constructor and destructor are
// private, so nobody outside can make a second one or delete it.
class LocaleFormat final : public ILocale {
 public:
  static LocaleFormat& instance();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  // The constant answers mean that nothing is counted: an unbalanced retain or release neither
  // ends the object nor keeps it alive.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  const char* getLanguage() const override;
  bool setLanguage(const char* code) override;
  tresult printNumber(IStringObject** text, double value, int decimals) const override;
  tresult printDate(IStringObject** text, const LocaleDate& date) const override;
  tresult printTime(IStringObject** text, const LocaleTime& time) const override;
  tresult printDuration(IStringObject** text, double seconds, bool withMilliseconds) const override;
  tresult printByteSize(IStringObject** text, double bytes, int flags) const override;
  tresult parseDuration(double& seconds, const IStringObject* text, int maxFields, int unitSeconds) const override;
  tresult printRate(IStringObject** text, double bytesPerSecond, int flags) const override;

 private:
  LocaleFormat() = default;
  ~LocaleFormat() = default;

  // Separate from the language_ member of LocaleManager: LocaleManager::setLanguage writes to its
  // own setting, not through this object.
  LanguageSetting language_;
};

}  // namespace QEL
