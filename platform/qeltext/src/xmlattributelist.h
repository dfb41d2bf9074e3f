// The attributes of one start tag, as the parser hands them to its handler.
#pragma once

#include <string>
#include <vector>

#include "qel/refcountedobject.h"
#include "qel/xml.h"

namespace QEL::Text {

// Reads expat's own list of the tag in place: the string objects of names
// and values are made only when a handler asks for them, so a handler that
// reads the UTF-8 texts costs no allocation per attribute. One list serves
// the tags of a parse one after another.
class XmlAttributeList final : public RefCountedObject<IXmlAttributeList> {
 public:
  // An empty list; null when memory runs out.
  static XmlAttributeList* create();

  // Points the list at expat's list of one tag (name, value, ..., null; in
  // UTF-8), which must stay valid until release() or keepTexts().
  void point(const char** pairs);
  // Copies the texts the list points at, for a handler that kept the list
  // after its call (expat reuses its buffers).
  void keepTexts();
  // Back to empty, releasing the objects made for the last tag.
  void clear();
  // Whether anyone took a reference since the last point(): a handler that
  // may keep the list. Read without touching the count, which is atomic.
  bool wasRetained() const { return retained_; }

  uint32_t retain() override {
    retained_ = true;
    return RefCountedObject::retain();
  }

  int count() const override;
  const IStringObject* nameAt(int index) const override;
  const IStringObject* valueAt(int index) const override;
  const IStringObject* valueOf(const IStringObject* name) const override;
  const char* nameTextAt(int index) const override;
  const char* valueTextAt(int index) const override;

 private:
  XmlAttributeList() = default;
  ~XmlAttributeList() override;

  // The object of text number slot (name 2i, value 2i + 1), made on first use.
  const IStringObject* objectAt(int slot) const;

  bool retained_ = false;
  const char** pairs_ = nullptr;
  int count_ = 0;
  // Parallel to the texts: one reference each, or null until asked for.
  mutable std::vector<IStringObject*> objects_;
  // After keepTexts: the texts themselves and the list pairs_ points into.
  std::vector<std::string> kept_;
  std::vector<const char*> keptPairs_;
};

}  // namespace QEL::Text
