// LocalizedString: a user-visible text declared with its English source text
// in a named scope, translated once, at its first use.
#pragma once

#include "foundation/text/string.h"
#include "qel/locale.h"

namespace QEL {

// Records are meant to be static objects. The translation is fixed at the
// first getText: a text used before the application has set its string table
// stays English for the rest of the process.
class LocalizedString {
 public:
  // The scope is the current scope (see QEL_BEGIN_LOCALIZED_SCOPE and
  // LocalizedScope); null outside any scope. The texts must outlive the record.
  explicit LocalizedString(const char* english);
  LocalizedString(const char* scope, const char* english);
  LocalizedString(const LocalizedString&) = delete;
  LocalizedString& operator=(const LocalizedString&) = delete;

  // The translation from the string table; when that has none, from the
  // second table (code outside the application's main module passes its own
  // module's table); otherwise the English text. Safe from any thread.
  String getText(IStringTable* secondTable = nullptr) const;

  const char* getScope() const { return scope; }
  const char* getEnglish() const { return english; }

  // The application's string table; null until the application sets it. No
  // reference is kept: the application clears it before releasing the table,
  // and clearing waits for a translation under way on another thread.
  static void setStringTable(IStringTable* table);
  static IStringTable* getStringTable();

  // The scope that records constructed on this thread take; null for none.
  static const char* getCurrentScope();
  static void setCurrentScope(const char* scope);

 private:
  const char* scope;
  const char* english;
  mutable String translation;
};

// Sets the current scope for the records constructed while it lives and puts
// the previous one back at the end (for records made at run time, such as
// function-local statics).
class LocalizedScope {
 public:
  explicit LocalizedScope(const char* scope) : previous(LocalizedString::getCurrentScope()) {
    LocalizedString::setCurrentScope(scope);
  }
  ~LocalizedScope() { LocalizedString::setCurrentScope(previous); }
  LocalizedScope(const LocalizedScope&) = delete;
  LocalizedScope& operator=(const LocalizedScope&) = delete;

 private:
  const char* previous;
};

}  // namespace QEL

#define QEL_LOCALIZED_CONCAT_INNER(a, b) a##b
#define QEL_LOCALIZED_CONCAT(a, b) QEL_LOCALIZED_CONCAT_INNER(a, b)

// At namespace scope, around a run of static records of one scope:
//   QEL_BEGIN_LOCALIZED_SCOPE("Application")
//   static const QEL::LocalizedString welcome("Welcome to %(1)!");
//   QEL_END_LOCALIZED_SCOPE
// Static objects of one source file are initialised in the order written, so
// the records in between take the scope. Every BEGIN needs its END, or the
// scope reaches into the records of source files initialised afterwards.
#define QEL_BEGIN_LOCALIZED_SCOPE(scopeName)                                                        \
  [[maybe_unused]] static const bool QEL_LOCALIZED_CONCAT(qelLocalizedScopeBegin_, __LINE__) = [] { \
    ::QEL::LocalizedString::setCurrentScope(scopeName);                                           \
    return true;                                                                                  \
  }();
#define QEL_END_LOCALIZED_SCOPE                                                                   \
  [[maybe_unused]] static const bool QEL_LOCALIZED_CONCAT(qelLocalizedScopeEnd_, __LINE__) = [] { \
    ::QEL::LocalizedString::setCurrentScope(nullptr);                                           \
    return true;                                                                                \
  }();
