// Locale manager and string tables of the system library (qelsystem): the
// current language and the tables that translate the localized texts.
#pragma once

#include <cstddef>

#include "qel/base.h"

namespace QEL {

class IStringObject;
class ILocale;

// Answers of IStringTable::translate besides kResultOk (translated).
// kResultFalse: the table has no translation; the English text was written
// instead, so a caller may stop there or ask another table.
constexpr tresult kTranslationMissing = kResultFalse;

// One translation: the scope and English text it replaces, and the
// translated UTF-8 text. Placeholders such as %(1) are kept as written.
struct StringTableEntry {
  const char* scope;
  const char* english;
  const char* translation;
};
static_assert(sizeof(StringTableEntry) == 24);
static_assert(offsetof(StringTableEntry, english) == 8);
static_assert(offsetof(StringTableEntry, translation) == 16);

class IStringTable : public IUnknown {
 public:
  // 6: *translation receives a new string object (one reference, the
  // caller's): the translation with kResultOk, the English text with
  // kTranslationMissing. A null scope reads as the empty scope. With a null
  // out pointer or English text: kResultFailed and nothing is written.
  virtual tresult translate(IStringObject** translation, const char* scope, const char* english) const = 0;

  // Adds the entries, replacing those with the same scope and English text.
  // All or nothing: when an entry lacks its English text or translation (or
  // entries is null with count > 0, or count < 0) nothing is added and the
  // answer is kResultFailed. A null scope reads as the empty scope.
  virtual tresult addEntries(const StringTableEntry* entries, int count) = 0;

 protected:
  ~IStringTable() = default;
};

// Text variables of a string table, which the application's table answers
// through queryInterface: "$NAME" in a text stands for the variable NAME
// (letters, digits and "_"; the longest name that is set wins).
class ITextVariables : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7E21C5A9, 0x3D48, 0x4B16, 0xA0F7, 0x92C4E6B1D853);

  // 3: a null value removes the variable; kResultFailed for an empty or
  // invalid name.
  virtual tresult setVariable(const char* name, const IStringObject* value) = 0;
  // 4: *expanded receives a new string (one reference): the text with every
  // set variable replaced; a "$" that starts no set variable stays as it is.
  // kResultFailed with a null out pointer.
  virtual tresult expandVariables(IStringObject** expanded, const IStringObject* text) const = 0;

 protected:
  ~ITextVariables() = default;
};

class ILocaleManager : public IUnknown {
 public:
  // 4: the current language code ("en" until set); the text stays valid for
  // the life of the process.
  virtual const char* getLanguage() const = 0;
  // 8: *table receives a new, empty table for the module (one reference, the
  // caller's), which the module's later requests (slot 9) answer.
  // kResultFailed with a null out pointer.
  virtual tresult createStringTable(IStringTable** table, ModuleRef module) = 0;
  // 9: *table receives the module's table with a reference of its own, or
  // null with kResultFalse when the module has none.
  virtual tresult getStringTable(IStringTable** table, ModuleRef module) = 0;
  // 10: the table is no longer the table of its module, and the caller's
  // reference is released. Null is ignored.
  virtual void releaseStringTable(IStringTable* table) = 0;

  // Sets the current language. A code is 1 to 32 letters, digits, '-' or
  // '_' ("de", "pt_BR", "zh-Hans"); anything else is refused with false and
  // the language stays as it was.
  virtual bool setLanguage(const char* code) = 0;

  // The process-wide locale object that writes numbers, dates, times and
  // sizes (qel/localeformat.h); no reference is handed out.
  virtual ILocale* getLocale() = 0;

 protected:
  ~ILocaleManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::ILocaleManager* QELGetLocaleManager();
