/*
 * Turns the result code of a firmware update into an alert kind and a UTF-8 text. A switch picks
 * localized texts for the known codes, joins some with a hint, and sends the rest to a general
 * failure text whose placeholder receives the code.
 */
#include "updater/firmwareresult.h"

#include <cstdio>

#include "foundation/text/mutablecstring.h"
#include "updater/updatertexts.h"

namespace Gearbay {

namespace {

std::string textOf(const QEL::LocalizedString& text) {
  return QEL::MutableCString::fromString(text.getText(), QEL::kEncodingUtf8).str();
}

std::string succeededWith(const QEL::LocalizedString& hint) {
  return textOf(UpdaterTexts::succeeded) + "\n\n" + textOf(hint);
}

std::string notSuccessfulWith(const QEL::LocalizedString& hint) {
  return textOf(UpdaterTexts::notSuccessful) + "\n" + textOf(hint);
}

// Negative codes are system status values: they read as their 32-bit
// pattern in hexadecimal.
std::string codeText(int32_t code) {
  // Zero and above stay decimal, so 2004 reads "2004", while -1 reads "0xFFFFFFFF".
  if (code >= 0) {
    return std::to_string(code);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(code)));
  return hex;
}

}  // namespace

std::string fillPlaceholder(std::string text, int n, const std::string& argument) {
  const std::string placeholder = "%(" + std::to_string(n) + ")";
  // The search goes on behind the inserted argument, so an argument that itself holds "%(1)" isn't
  // replaced again and can't make the loop endless.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + argument.size())) {
    text.replace(at, placeholder.size(), argument);
  }
  return text;
}

FirmwareResultMessage firmwareResultMessage(int32_t code) {
  using namespace UpdaterTexts;
  switch (code) {
    case 0:
      return {UpdaterAlert::kSuccess, textOf(succeeded)};
    case 2003:
      return {UpdaterAlert::kSuccess, succeededWith(powerCycleHint)};
    case 2006:
      return {UpdaterAlert::kSuccess, succeededWith(thunderboltHint)};
    case 2007:
      return {UpdaterAlert::kSuccess, succeededWith(replugUsbHint)};
    case 2001:
      return {UpdaterAlert::kError, textOf(couldNotConnect)};
    case 2002:
    // This negative system code gets the same text as 2002, and its number isn't shown.
    case kResultOutOfMemory:
      return {UpdaterAlert::kError, textOf(blockedByApplication)};
    case 2005:
      return {UpdaterAlert::kError, notSuccessfulWith(restartAndRetryHint)};
    case 2008:
      return {UpdaterAlert::kError, textOf(driverInstalling)};
    case 2009:
      return {UpdaterAlert::kError, notSuccessfulWith(reselectHint)};
    case kResultClassNotRegistered:
      return {UpdaterAlert::kError, textOf(midiPortMissing)};
    case kResultMultipleDevices:
      return {UpdaterAlert::kError, textOf(multipleDevices)};
    // A code without a case, 2004 for example, ends here as an error that shows its number.
    default:
      return {UpdaterAlert::kError, fillPlaceholder(textOf(failedWithCode), 1, codeText(code))};
  }
}

}  // namespace Gearbay
