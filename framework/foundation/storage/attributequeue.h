// AttributeQueue: a first-in-first-out list of values kept under one name.
#pragma once

#include "foundation/containers/objectarray.h"
#include "foundation/text/variant.h"

namespace QEL {

class IAttributeQueue : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x567820B2, 0xB8BC, 0x4A0C, 0xB55D, 0x44E4C5BE5034);

  // 3: appends an unnamed entry holding the value under the ownership flags
  // (AttributeFlags). With kAdopt the queue takes over the caller's
  // reference even when it answers false.
  virtual bool queue(const Variant& value, int flags) = 0;

 protected:
  ~IAttributeQueue() = default;
};

// Owns its entries (Attribute objects with the empty name). Stored by
// Container's load and save.
class AttributeQueue : public ObjectArray, public IAttributeQueue {
  QEL_DECLARE_CLASS(AttributeQueue)
 public:
  static constexpr UID kClassUID = makeUID(0xA0303ADD, 0x0E4F, 0x4557, 0x8CA4, 0xAE3ECC42C493);

  AttributeQueue();
  // Clones every entry; the copy reads from its first entry.
  AttributeQueue(const AttributeQueue& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return ObjectArray::retain(); }
  uint32_t release() override { return ObjectArray::release(); }

  // IAttributeQueue
  bool queue(const Variant& value, int valueFlags) override;
  // Queues value as queue(value, 0) would and leaves value empty, its
  // reference passing to the queue; false when the entry could not be made
  // or added, and value then holds what it held (a text owned).
  bool queueTaking(Variant& value);

  // Takes the oldest value out; false when the queue is empty. An object
  // the entry held a reference to comes out with that reference, held by out.
  bool unqueue(Variant& value);

  Object* clone() const override;

 protected:
  ~AttributeQueue() override;

 private:
  Iterator* readIterator = nullptr;
};

}  // namespace QEL
