// Association: one key and value of a dictionary, the form in which
// dictionaries are stored.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace QEL {

class Association : public Object {
  QEL_DECLARE_CLASS(Association)
 public:
  Association() = default;
  Association(const String& entryKey, const String& entryValue) : key(entryKey), value(entryValue) {}
  Association(const Association& other) : Object(other), key(other.key), value(other.value) {}

  const String& getKey() const { return key; }
  const String& getValue() const { return value; }

  Object* clone() const override { return new Association(*this); }
  // "key" and "value"; a value that was read back as a number keeps its text.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  // Calls visit (an Association) for every Association queued under the
  // empty name of the storage's list, in queue order, and leaves the queue
  // as it is; queued values of other kinds are passed over.
  template <class Visit>
  static void forEachQueued(const Storage& storage, Visit visit) {
    visitQueued(
        storage, [](void* context, const Association& entry) { (*static_cast<Visit*>(context))(entry); }, &visit);
  }

 protected:
  ~Association() override = default;

 private:
  static void visitQueued(const Storage& storage, void (*visit)(void* context, const Association& entry),
                          void* context);

  String key;
  String value;
};

}  // namespace QEL
