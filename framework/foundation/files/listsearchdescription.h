// ListSearchDescription: the variant of SearchDescription that matches a
// list of terms.
#pragma once

#include "foundation/containers/objectarray.h"
#include "foundation/files/searchdescription.h"

namespace QEL {

// The terms are the pieces of the pattern between any of the delimiter
// characters; with kQuotedPhrases a piece in double quotes is one term,
// delimiters and all. Each term is a description of its own (plain or
// wildcard, case ignored). A name matches when any term does, or every
// term under kMatchAll.
class ListSearchDescription : public SearchDescription {
 public:
  ListSearchDescription(const IUrl& start, const String& pattern, int optionFlags, const String& delimiterChars);

  bool matches(const String& name) const override;
  int countSubDescriptions() const override { return subDescriptions.count(); }
  const String& getSubSearchTerms(int index) const override;
  const String& getDelimiters() const override { return delimiters; }

 protected:
  ~ListSearchDescription() override = default;

 private:
  void addTerm(const String& term);

  ObjectArray subDescriptions;
  String delimiters;
};

}  // namespace QEL
