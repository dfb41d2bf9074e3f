// The interface through which persistent objects read and write named values.
#pragma once

#include "foundation/text/mutablecstring.h"
#include "foundation/text/variant.h"

namespace QEL {

// How a storing operation treats an object value (tested in this order).
namespace AttributeFlags {
constexpr int kAdopt = 1;  // the entry takes over the caller's reference
constexpr int kClone = 2;  // the entry stores a clone of the object
constexpr int kShare = 4;  // the entry adds a reference of its own
}  // namespace AttributeFlags

class IAttributeFilter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF8080968, 0x7C0B, 0x4761, 0xB2EA, 0x69EAE1E1D147);

  virtual bool accepts(const MutableCString& name) = 0;  // 3

 protected:
  ~IAttributeFilter() = default;
};

// An ordered list of named values; names compare byte by byte, a null name
// counts as the empty name.
class IAttributeList : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x6BB2C332, 0x0137, 0x4820, 0xB137, 0x4701B390E512);
  // Answered with the same table.
  static constexpr UID kAlternateUID = makeUID(0xC489642F, 0xED26, 0x490F, 0xB60A, 0x67886458B0C1);

  // 3: a new empty nested list of the asked class, answering the asked interface.
  virtual tresult createInstance(const UID& classId, const UID& interfaceId, void** obj) = 0;
  virtual bool isEmpty() const = 0;                                           // 4
  virtual int countAttributes() const = 0;                                    // 5
  virtual bool getAttributeName(MutableCString& name, int index) const = 0;   // 6
  virtual bool getAttributeValue(Variant& value, int index) const = 0;        // 7
  virtual bool setAttribute(const MutableCString& name, const Variant& value, int flags) = 0;     // 8
  virtual bool appendAttribute(const MutableCString& name, const Variant& value, int flags) = 0;  // 9
  virtual bool getAttribute(Variant& value, const MutableCString& name) const = 0;                // 10
  virtual bool queueAttribute(const MutableCString& name, const Variant& value, int flags) = 0;   // 11
  virtual bool unqueueAttribute(const MutableCString& name, Variant& value) = 0;                  // 12
  virtual bool contains(const MutableCString& name) const = 0;                                    // 13
  virtual bool removeAttribute(const MutableCString& name) = 0;                                   // 14
  virtual void removeAll() = 0;                                                                   // 15
  virtual void copyFrom(IAttributeList& other) = 0;                                               // 16
  virtual void addFrom(IAttributeList& other, IAttributeFilter* filter) = 0;                      // 17

 protected:
  ~IAttributeList() = default;
};

// The value an entry keeps for an incoming value under the ownership flags:
// texts always hold a reference; objects are adopted, cloned or shared.
Variant makeStoredValue(const Variant& incoming, int flags);

}  // namespace QEL
