/*
 * Turns key texts into KeyEvent values and back. parseKeyText splits a text at the plus signs,
 * reads all parts but the last as modifiers and hands the last to parseKeyName, which tries the
 * named keys, then the function keys, then a single character. formatKeyText writes modifiers in a
 * fixed order and then the key, using the same table of names. A parsed key has either a virtual
 * key or a character: the other field is 0 for virtualKey and -1 for character.
 */
#include "keytext.h"

#include <strings.h>

#include <vector>

namespace QEL {

namespace {

struct NamedKey {
  const char* name;
  int32_t key;
};

// Serves reading, where case is ignored, and writing, which uses the spelling given here.
const NamedKey kNamedKeys[] = {
    {"Enter", KeyEvent::kEnter},   {"Escape", KeyEvent::kEscape},       {"Tab", KeyEvent::kTab},
    {"Backspace", KeyEvent::kBackspace}, {"Delete", KeyEvent::kDelete}, {"Insert", KeyEvent::kInsert},
    {"Home", KeyEvent::kHome},     {"End", KeyEvent::kEnd},             {"PageUp", KeyEvent::kPageUp},
    {"PageDown", KeyEvent::kPageDown}, {"Left", KeyEvent::kLeft},       {"Right", KeyEvent::kRight},
    {"Up", KeyEvent::kUp},         {"Down", KeyEvent::kDown},           {"Space", KeyEvent::kSpace},
};

// The function keys are computed as offsets from KeyEvent::kF1, so their codes must follow one
// another without gaps.
constexpr int kFunctionKeys = 24;

struct NamedModifier {
  const char* name;
  uint32_t bit;
};

// The spellings accepted on reading. "Control" and "Cmd" are read as well but come back as "Ctrl"
// and "Meta" when written.
const NamedModifier kModifiers[] = {
    {"Ctrl", KeyEvent::kControl}, {"Control", KeyEvent::kControl}, {"Shift", KeyEvent::kShift},
    {"Alt", KeyEvent::kAlt},      {"Meta", KeyEvent::kMeta},       {"Cmd", KeyEvent::kMeta},
};
// The order in which modifiers are written.
const NamedModifier kWrittenModifiers[] = {
    {"Ctrl", KeyEvent::kControl}, {"Shift", KeyEvent::kShift}, {"Alt", KeyEvent::kAlt}, {"Meta", KeyEvent::kMeta}};

// One UTF-8 character, or -1 when the text is not exactly one.
int32_t singleCharacter(const std::string& text) {
  if (text.empty()) {
    return -1;
  }
  const auto byte = [&text](size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  int32_t value = 0;
  // The lead byte tells the length of the sequence and gives the top bits of the value.
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return -1;
  }
  // Besides refusing longer texts, this keeps the loop below from reading past the end of a
  // cut-off sequence.
  if (text.size() != length) {
    return -1;
  }
  for (size_t at = 1; at < length; ++at) {
    if ((byte(at) & 0xC0) != 0x80) {
      return -1;
    }
    // Each following byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by six with
    // 0x29 added gives 0xE9.
    value = (value << 6) | (byte(at) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode name no character.
  static constexpr int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length. The bytes C0 AF decode to 0x2F, which is below the 0x80 a
  // two-byte form must reach, and are refused.
  if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return -1;
  }
  // Control characters and blanks are keys with names, never characters.
  if (value <= 0x20 || value == 0x7F) {
    return -1;
  }
  return value;
}

bool parseKeyName(KeyEvent& key, const std::string& text) {
  for (const NamedKey& named : kNamedKeys) {
    if (strcasecmp(named.name, text.c_str()) == 0) {
      key.virtualKey = named.key;
      key.character = -1;
      return true;
    }
  }
  // A lone "F" is too short for this branch and is read as the letter. Anything longer that starts
  // with F is a function key or nothing.
  if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
    int number = 0;
    for (size_t at = 1; at < text.size(); ++at) {
      // Stopping once the number is past the limit keeps it from overflowing on a long row of
      // digits: "F250" reaches 25 and is refused at the 0.
      if (text[at] < '0' || text[at] > '9' || number > kFunctionKeys) {
        return false;
      }
      number = number * 10 + (text[at] - '0');
    }
    if (number >= 1 && number <= kFunctionKeys) {
      key.virtualKey = KeyEvent::kF1 + number - 1;
      key.character = -1;
      return true;
    }
    return false;
  }
  const int32_t character = singleCharacter(text);
  if (character < 0) {
    return false;
  }
  key.virtualKey = 0;
  // ASCII letters are stored as capitals, so "Ctrl+q" and "Ctrl+Q" give the same key. Other
  // characters stay as they are.
  key.character = (character >= 'a' && character <= 'z') ? character - 'a' + 'A' : character;
  return true;
}

// The counterpart of singleCharacter: 0xE9 becomes the bytes C3 A9. It does not check the value.
void appendUtf8(std::string& out, int32_t c) {
  const auto u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

}  // namespace

bool isValidKey(const KeyEvent& key) {
  // A virtual key, when present, decides alone and the character is not looked at.
  if (key.virtualKey != 0) {
    for (const NamedKey& named : kNamedKeys) {
      if (named.key == key.virtualKey) {
        return true;
      }
    }
    return key.virtualKey >= KeyEvent::kF1 && key.virtualKey < KeyEvent::kF1 + kFunctionKeys;
  }
  // The same limits that singleCharacter sets for characters.
  return key.character > 0x20 && key.character != 0x7F && key.character <= 0x10FFFF &&
         !(key.character >= 0xD800 && key.character <= 0xDFFF);
}

bool parseKeyText(KeyEvent& key, const std::string& text) {
  // Split at "+", where a trailing "+" after another "+" is the key itself ("Ctrl++").
  std::vector<std::string> parts;
  size_t start = 0;
  // The comparison includes the end, so that a text ending in a plus sign yields an empty last
  // part: "Ctrl+" splits into "Ctrl" and "", and parseKeyName refuses the empty part.
  while (start <= text.size()) {
    const size_t plus = text.find('+', start);
    if (plus == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    // In "Ctrl++" the first plus ends "Ctrl" at index 4, and the second lies at index 5, just
    // where the next part starts and at the end of the text.
    if (plus == start && plus + 1 == text.size() && !parts.empty()) {
      parts.emplace_back("+");
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty()) {
    return false;
  }
  // The key is put together here and copied out only when every part was understood.
  KeyEvent parsed;
  for (size_t index = 0; index + 1 < parts.size(); ++index) {
    bool known = false;
    for (const NamedModifier& modifier : kModifiers) {
      if (strcasecmp(modifier.name, parts[index].c_str()) == 0) {
        parsed.modifiers |= modifier.bit;
        known = true;
        break;
      }
    }
    if (!known) {
      return false;
    }
  }
  if (!parseKeyName(parsed, parts.back())) {
    return false;
  }
  key = parsed;
  return true;
}

std::string formatKeyText(const KeyEvent& key, bool withModifiers) {
  std::string text;
  if (withModifiers) {
    for (const NamedModifier& modifier : kWrittenModifiers) {
      if ((key.modifiers & modifier.bit) != 0) {
        text += modifier.name;
        text += '+';
      }
    }
  }
  if (key.virtualKey >= KeyEvent::kF1 && key.virtualKey < KeyEvent::kF1 + kFunctionKeys) {
    return text + "F" + std::to_string(key.virtualKey - KeyEvent::kF1 + 1);
  }
  for (const NamedKey& named : kNamedKeys) {
    if (key.virtualKey != 0 && named.key == key.virtualKey) {
      return text + named.name;
    }
  }
  // A key with neither a known virtual key nor a character adds nothing, which leaves the
  // modifiers alone or an empty text.
  if (key.character > 0) {
    appendUtf8(text, key.character);
  }
  return text;
}

}  // namespace QEL
