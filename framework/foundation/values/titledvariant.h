// TitledVariant: a Boxed::Variant that also carries the text a list shows for it.
#pragma once

#include "foundation/values/boxedvariant.h"
#include "foundation/text/string.h"

namespace QEL {

// Has the class record of Boxed::Variant: to storage and scripts it is one.
class TitledVariant : public Boxed::Variant {
 public:
  TitledVariant(const ::QEL::Variant& boxedValue, const String& titleText)
      : Boxed::Variant(boxedValue), title(titleText) {}
  TitledVariant(const TitledVariant& other) : Boxed::Variant(other), title(other.title) {}
  ~TitledVariant() override = default;

  const String& getTitle() const { return title; }

  // The copy keeps the title, so a cloned list shows the same entries.
  Object* clone() const override { return new TitledVariant(*this); }
  // The title, not the value's text.
  bool toString(String& text) const override;

 private:
  String title;
};

}  // namespace QEL
