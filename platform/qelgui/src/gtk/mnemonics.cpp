/*
 * Makes GTK mnemonic labels from titles; taken_ gathers the marked letters, so a menu's titles go
 * through one picker and earlier ones choose first.
 */
#include "gtk/mnemonics.h"

namespace QEL {

std::string MnemonicPicker::label(const char* title) {
  const std::string text = title != nullptr ? title : "";
  // Stepping by characters needs valid UTF-8; other text is returned unmarked.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return text;
  }
  std::string shown;
  bool marked = false;
  for (const char* at = text.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    const char* next = g_utf8_next_char(at);
    if (character == '_') {
      shown += "__";
      continue;
    }
    const gunichar key = g_unichar_tolower(character);
    // The insert comes last so that only a letter really marked is taken: after "File" has F,
    // "Format" becomes "F_ormat".
    if (!marked && g_unichar_isalnum(character) && taken_.insert(key).second) {
      shown += '_';
      marked = true;
    }
    shown.append(at, static_cast<size_t>(next - at));
  }
  return shown;
}

}  // namespace QEL
