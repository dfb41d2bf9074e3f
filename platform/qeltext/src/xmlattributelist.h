// The attributes of one start tag, as the parser hands them to its handler.
#pragma once

#include <vector>

#include "qel/refcountedobject.h"
#include "qel/xml.h"

namespace QEL::Text {

class XmlAttributeList final : public RefCountedObject<IXmlAttributeList> {
 public:
  // From expat's list: name, value, name, value, ..., null; texts in UTF-8.
  static XmlAttributeList* create(const char** pairs);

  int count() const override;
  const IStringObject* nameAt(int index) const override;
  const IStringObject* valueAt(int index) const override;
  const IStringObject* valueOf(const IStringObject* name) const override;

 private:
  struct Entry {
    IStringObject* name;
    IStringObject* value;
  };

  XmlAttributeList() = default;
  ~XmlAttributeList() override;

  // One reference to each object.
  std::vector<Entry> entries_;
};

}  // namespace QEL::Text
