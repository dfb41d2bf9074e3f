/*
 * Prints numbers, dates, times, durations, sizes and rates as string objects, and parses durations
 * back into seconds. The methods here check arguments and convert between interface types, while
 * the Locale functions do the formatting. Each print method ends in one shared helper, which turns
 * an optional text into a result code and a new object, so refused input and a formatter without
 * an answer fail in the same way. The language code is kept separately and is not passed to the
 * formatters.
 */
#include "localeformat.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "localeformatdates.h"
#include "localeformatdurations.h"
#include "localeformatnumbers.h"
#include "localeformatsizes.h"
#include "qel/text.h"

namespace QEL {

namespace {

constexpr int kMaxDecimals = 15;
constexpr int kKnownUnitFlags = kLocaleSIUnits;

// Hands a new string object holding the text to *out, or fails when there
// is no text (or nowhere to put it).
tresult handOut(IStringObject** out, const std::optional<std::string>& text) {
  if (out == nullptr) {
    return kResultFailed;
  }
  *out = nullptr;
  // *out is already null here, so a caller that overlooks the result code finds no stale pointer.
  if (!text) {
    return kResultFailed;
  }
  IStringObject* object = QELGetEmptyString()->clone();
  if (object == nullptr) {
    return kResultFailed;
  }
  object->assignBytes(kEncodingAscii, text->c_str(), static_cast<int>(text->size()));
  *out = object;
  return kResultOk;
}

// Clears the known bits and expects nothing to remain: 0 and kLocaleSIUnits pass, while an unknown
// bit fails the call instead of being ignored.
bool validUnitFlags(int flags) { return (flags & ~kKnownUnitFlags) == 0; }

}  // namespace

LocaleFormat& LocaleFormat::instance() {
  // Deliberately leaked, like the locale manager that hands it out: exit
  // handlers may still write texts after every static destructor.
  static LocaleFormat* const locale = new LocaleFormat();
  return *locale;
}

tresult LocaleFormat::queryInterface(const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (interfaceId == kIUnknownUID || interfaceId == ILocale::iid) {
    *obj = static_cast<ILocale*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

const char* LocaleFormat::getLanguage() const {
  return language_.get();
}

bool LocaleFormat::setLanguage(const char* code) {
  return language_.set(code);
}

tresult LocaleFormat::printNumber(IStringObject** text, double value, int decimals) const {
  // Accepts 0 to 15 decimals; 16, infinity and NaN are refused. The refusal still goes through
  // handOut, so that *text is set to null.
  if (!std::isfinite(value) || decimals < 0 || decimals > kMaxDecimals) {
    return handOut(text, std::nullopt);
  }
  return handOut(text, Locale::groupedText(value, decimals));
}

tresult LocaleFormat::printDate(IStringObject** text, const LocaleDate& date) const {
  return handOut(text, Locale::dateText(date));
}

tresult LocaleFormat::printTime(IStringObject** text, const LocaleTime& time) const {
  return handOut(text, Locale::timeText(time));
}

tresult LocaleFormat::printDuration(IStringObject** text, double seconds, bool withMilliseconds) const {
  return handOut(text, Locale::durationText(seconds, withMilliseconds));
}

tresult LocaleFormat::printByteSize(IStringObject** text, double bytes, int flags) const {
  if (!std::isfinite(bytes) || !validUnitFlags(flags)) {
    return handOut(text, std::nullopt);
  }
  return handOut(text, Locale::byteSizeText(bytes, (flags & kLocaleSIUnits) != 0));
}

tresult LocaleFormat::parseDuration(double& seconds, const IStringObject* text, int maxFields,
                                    int unitSeconds) const {
  if (text == nullptr) {
    return kResultFailed;
  }
  const char16_t* characters = text->characters();
  const int length = text->length();
  // A null buffer or a length of 0 or less becomes an empty view, which the parser then judges; a
  // negative length cast to size_t would otherwise be huge.
  const std::u16string_view view =
      characters != nullptr && length > 0 ? std::u16string_view(characters, size_t(length)) : std::u16string_view();
  const std::optional<double> parsed = Locale::parseDurationText(view, maxFields, unitSeconds);
  if (!parsed) {
    return kResultFailed;
  }
  // Written only on success, so a failed parse leaves the caller's value as it was.
  seconds = *parsed;
  return kResultOk;
}

tresult LocaleFormat::printRate(IStringObject** text, double bytesPerSecond, int flags) const {
  if (!std::isfinite(bytesPerSecond) || !validUnitFlags(flags)) {
    return handOut(text, std::nullopt);
  }
  return handOut(text, Locale::rateText(bytesPerSecond, (flags & kLocaleSIUnits) != 0));
}

}  // namespace QEL
