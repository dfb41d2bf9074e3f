// SearchDescription: matches file names against a plain text, a wildcard
// pattern or a list of such descriptions.
#pragma once

#include <cstdint>

#include "foundation/object/object.h"
#include "foundation/text/string.h"
#include "foundation/urls/url.h"

namespace QEL {

class ISearchDescription : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x0CC450AD, 0x3C9D, 0x4F78, 0xB232, 0xDE380DE1C17E);

  // Options.
  static constexpr int kCaseSensitive = 1;
  static constexpr int kMatchWholeName = 2;  // instead of any part of it
  static constexpr int kIgnoreHyphens = 4;
  static constexpr int kQuotedPhrases = 8;   // list: "..." is one term of its own
  static constexpr int kMatchAll = 16;       // list: every term instead of any

  virtual const IUrl& getStartPoint() const = 0;         // 3: the folder searched; may be empty
  virtual const String& getSearchTerms() const = 0;      // 4
  virtual bool matches(const String& name) const = 0;    // 5
  virtual int getOptions() const = 0;                    // 7
  virtual int countSubDescriptions() const = 0;          // 8
  // 9: the empty String out of range.
  virtual const String& getSubSearchTerms(int index) const = 0;
  virtual const String& getDelimiters() const = 0;       // 10

 protected:
  ~ISearchDescription() = default;
};

// A description made by create never changes. The class itself is the
// plain variant: the terms are a piece of the name, or the whole name
// under kMatchWholeName; case is ignored unless kCaseSensitive.
class SearchDescription : public Object, public ISearchDescription {
  QEL_DECLARE_CLASS(SearchDescription)
 public:
  // With delimiters: a list of descriptions, one per term between them.
  // Else a pattern holding "*" is a wildcard, in which "*" stands for any
  // run of characters and every other character for itself, matched
  // against the whole name and ignoring case unless kCaseSensitive; when
  // that cannot be compiled it falls back to the plain variant. One
  // reference for the caller; null without memory.
  static SearchDescription* create(const IUrl& startPoint, const String& pattern, int options = 0,
                                   const String& delimiters = String());

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // ISearchDescription
  const IUrl& getStartPoint() const override { return startPoint; }
  const String& getSearchTerms() const override { return searchTerms; }
  bool matches(const String& name) const override;
  int getOptions() const override { return options; }
  int countSubDescriptions() const override { return 0; }
  const String& getSubSearchTerms(int index) const override;
  const String& getDelimiters() const override;

  ISearchDescription* asSearchDescription() { return this; }

 protected:
  SearchDescription(const IUrl& start, const String& terms, int optionFlags);
  ~SearchDescription() override = default;

  static const String& emptyString();

 private:
  Url startPoint;
  String searchTerms;
  int32_t options;
};

// Whether the last occurrence of suffix in text ends where text ends.
bool stringEndsWith(const String& text, const String& suffix, bool caseSensitive);

}  // namespace QEL
