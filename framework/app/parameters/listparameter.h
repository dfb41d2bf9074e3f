// IListParameter: the item list behind a list parameter, whose value is the
// index of the selected item. Indices that name no item are refused or, for
// the insertions, mean "append".
#pragma once

#include "foundation/text/string.h"
#include "foundation/text/variant.h"
#include "qel/base.h"

namespace QEL {

class IListParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x143641B5, 0x92A0, 0x4A2E, 0xB70C, 0x84C57E8FBDB3);

  virtual void appendString(const String& text, int index) = 0;                               // 3
  virtual void appendTitledValue(const Variant& value, const String& title, int index) = 0;  // 4
  virtual void appendValue(const Variant& value, int index) = 0;                               // 5
  virtual int indexOf(const Variant& value) const = 0;                                         // 6: -1 when absent
  virtual Variant getValueAt(int index) const = 0;                                             // 7
  virtual bool setValueAt(int index, const Variant& value) = 0;                                // 8
  virtual Variant getSelectedValue() const = 0;                                                // 9
  virtual bool selectValue(const Variant& value, bool update) = 0;                             // 10
  virtual void removeAt(int index) = 0;                                                        // 11
  virtual void removeAll() = 0;                                                                // 12
  virtual bool isEmpty() const = 0;                                                            // 13
  virtual int findNearest(const Variant& value) const = 0;                                     // 14: -1 when empty
  virtual bool selectNearest(const Variant& value, bool update) = 0;                           // 15

 protected:
  ~IListParameter() = default;
};

}  // namespace QEL
