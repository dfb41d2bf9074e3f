// ListParam: an integer parameter whose value selects one entry of an item
// list. The range always follows the list: 0..count-1, so an empty list has
// max -1. Items that show "-" are separators that stepping skips.
#pragma once

#include "app/parameters/intparam.h"
#include "app/parameters/listparameter.h"
#include "foundation/containers/objectarray.h"

namespace QEL {

class ListParam : public IntParam, public IListParameter {
  QEL_DECLARE_CLASS(ListParam)
 public:
  static constexpr UID classUID = makeUID(0x6E4557D2, 0x8482, 0x469E, 0xB5B0, 0xE6C902B1D353);

  explicit ListParam(const MutableCString& initialName = MutableCString());
  // Appends a clone of every item, in order.
  ListParam(const ListParam& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new ListParam(*this); }

  // IParameter
  int getType() const override { return kList; }
  void setMax(const Variant& input) override;
  void increment() override;
  void decrement() override;
  void formatValue(String& out, const Variant& input) const override;
  void fromString(const String& text, bool update) override;

  // IListParameter
  void appendString(const String& text, int index) override;
  void appendTitledValue(const Variant& itemValue, const String& title, int index) override;
  void appendValue(const Variant& itemValue, int index) override;
  int indexOf(const Variant& itemValue) const override;
  Variant getValueAt(int index) const override;
  bool setValueAt(int index, const Variant& itemValue) override;
  Variant getSelectedValue() const override;
  bool selectValue(const Variant& itemValue, bool update) override;
  void removeAt(int index) override;
  void removeAll() override;
  bool isEmpty() const override { return items.isEmpty(); }
  int findNearest(const Variant& itemValue) const override;
  bool selectNearest(const Variant& itemValue, bool update) override;

  int countItems() const { return items.count(); }

  // IScriptObject
  bool invokeMethod(Variant& result, IMessage& call) override;

  IListParameter* asList() { return this; }

 protected:
  ~ListParam() override = default;

 private:
  // Takes over the new item; puts it at the index when that lies within the
  // list, else at the end, and moves max along.
  void insertItem(Object* item, int index);
  // The text the list shows for an item without a formatter.
  static String shownText(const Object& item);
  bool isSeparator(int index) const;
  // The first index from start in the direction that is no separator, or -1.
  int nextSelectable(int start, int direction) const;

  ObjectArray items;
};

}  // namespace QEL
