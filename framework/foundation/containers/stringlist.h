// StringList: an owning list of Boxed::String entries.
#pragma once

#include "foundation/containers/objectlist.h"
#include "foundation/text/string.h"

namespace QEL {

// Texts compare case-sensitively. Stored as the Boxed::String entries under
// the empty name of the storage's list.
class StringList : public Object {
  QEL_DECLARE_CLASS(StringList)
 public:
  StringList();
  // Clones of the other's entries.
  StringList(const StringList& other);

  Object* clone() const override { return new StringList(*this); }
  // Appends the queued Boxed::String objects; other queued values are dropped.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // Appends a new entry with the text; false without memory.
  bool add(const String& text);
  bool isEmpty() const { return entries.isEmpty(); }
  int count() const { return entries.count(); }
  // The empty String out of range.
  String at(int index) const;
  bool contains(const String& text) const;
  // Removes and releases the first entry with the text; false when none has it.
  bool remove(const String& text);
  // Over the Boxed::String entries; one reference for the caller.
  Iterator* newIterator() const { return entries.newIterator(); }

 protected:
  ~StringList() override = default;

 private:
  ObjectList entries;
};

}  // namespace QEL
