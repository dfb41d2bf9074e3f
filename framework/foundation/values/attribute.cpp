/*
 * Holds one name and one Variant per entry and manages who owns the text and object behind them.
 * create and clone go through makeInBlock, which sizes a single block with roomFor and lets
 * storedName put a short name right behind the object. The public constructors pass a room of 0,
 * so their names never go inline. Values arrive through setValue or takeValueFrom and leave
 * through takeValue, while load and save carry name and value through a storage's attribute list.
 */
#include "foundation/values/attribute.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/object/attributelist.h"
#include "foundation/object/storage.h"

namespace QEL {

QEL_DEFINE_CLASS(Attribute, Object, nullptr);

namespace {

constexpr const char* kIdAttribute = "id";
constexpr const char* kValueAttribute = "value";

// The value a copied entry holds: owned objects are cloned so that a copied
// tree is independent of its source.
Variant copiedValue(const Variant& source) {
  Variant copy(source);
  if (copy.valueType() == VariantRecord::kString) {
    copy.share();
    return copy;
  }
  // Numbers, borrowed objects and null need no clone; the plain copy is already right for them.
  if (copy.valueType() != VariantRecord::kObject || !copy.isOwning() || copy.object == nullptr) {
    return copy;
  }
  if (Object* original = castObject<Object>(copy.object)) {
    if (Object* clone = original->clone()) {
      copy.setObject(clone->asUnknown(), true);
      clone->release();  // the copy holds the clone's only reference
    }
  }
  return copy;
}

// One count for all entries of the process, so a change says that some entry was renamed, not
// which.
std::atomic<uint64_t> renames{0};

}  // namespace

MutableCString Attribute::storedName(const MutableCString& given, char* storage, size_t room) {
  const char* text = given.str();
  const size_t length = std::strlen(text);
  if (length == 0) {
    return {};
  }
  // A room of 0 fails this test for every length, which sends the name to a buffer instead of to
  // bytes that were never allocated.
  if (length < room) {
    std::memcpy(storage, text, length + 1);
    // The entry's own storage lives exactly as long as the name.
    return MutableCString(static_cast<const char*>(storage));
  }
  return given;
}

// The terminator is counted: "title" needs 6 bytes and a name of 31 characters needs 32. The empty
// name and names of 32 characters or more give 0.
size_t Attribute::roomFor(const MutableCString& name) {
  const size_t length = std::strlen(name.str());
  return length > 0 && length < kInlineName ? length + 1 : 0;
}

Attribute::Attribute(const MutableCString& attributeName) : Attribute(attributeName, 0) {}

Attribute::Attribute(const MutableCString& attributeName, size_t room)
    : name(storedName(attributeName, nameRoom(), room)) {}

Attribute::Attribute(const Attribute& other) : Attribute(other, 0) {}

Attribute::Attribute(const Attribute& other, size_t room)
    : Object(other), IAttribute(), name(storedName(other.name, nameRoom(), room)), value(copiedValue(other.value)) {}

// nameOfEntry must be the name that source brings, because storedName copies that text into the
// room measured here.
template <class Source>
Attribute* Attribute::makeInBlock(const Source& source, const MutableCString& nameOfEntry) {
  const size_t room = roomFor(nameOfEntry);
  void* block = RefCounted::operator new(sizeof(Attribute) + room);
  if (block == nullptr) {
    return nullptr;
  }
  return ::new (block) Attribute(source, room);
}

Attribute* Attribute::create(const MutableCString& attributeName) { return makeInBlock(attributeName, attributeName); }

Attribute::~Attribute() = default;

void Attribute::fetchValue(const Object* entry) {
  // A queue is an array anyone may add other objects to.
  if (!entry->isClass(Attribute::metaClass)) {
    return;
  }
  const Variant& held = static_cast<const Attribute*>(entry)->value;
  if (held.isOwning()) {
    // The 1 asks for the cache line for writing, since a release changes the object's reference
    // count.
    __builtin_prefetch(held.object, 1);
  }
}

uint64_t Attribute::renameCount() { return renames.load(std::memory_order_relaxed); }

tresult Attribute::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == IAttribute::iid) {
    *obj = static_cast<IAttribute*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

void Attribute::setValue(const Variant& newValue, int flags) { value = makeStoredValue(newValue, flags); }

void Attribute::releaseAdopted(const Variant& incoming, int flags) {
  // Only an object passed with kAdopt carries a reference to give back; other values and flags
  // leave incoming alone.
  if ((flags & AttributeFlags::kAdopt) != 0 && incoming.valueType() == VariantRecord::kObject &&
      incoming.object != nullptr) {
    incoming.object->release();
  }
}

void Attribute::takeValue(Variant& out) {
  out = value;
  value.clear();
}

void Attribute::takeValueFrom(Variant& source) {
  value = static_cast<Variant&&>(source);
  // A text is always held with a reference of the entry's own.
  if (value.valueType() == VariantRecord::kString) {
    value.share();
  }
}

// The block is sized for the current name, so a short name that rename had moved to a buffer is
// inline again in the clone.
Object* Attribute::clone() const { return makeInBlock(*this, name); }

void Attribute::rename(const char* text) {
  // A copy of a text that is no constant makes a buffer of its own, so
  // the entry's inline storage is left as it is.
  MutableCString newName;
  if (text != nullptr && text[0] != '\0') {
    newName.append(text);
  }
  name = newName;
  // Counted even when the new name equals the old one, and so once for each load that gets this
  // far. Relaxed order keeps the count exact but orders no other memory.
  renames.fetch_add(1, std::memory_order_relaxed);
}

bool Attribute::load(const Storage& storage) {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant id;
  String idText;
  if (attributes->getAttribute(id, kIdAttribute)) {
    id.toText(idText);
  }
  // The converted text is a temporary that lives until the end of this statement; that is long
  // enough because rename copies it. Without an "id" the entry gets the empty name.
  rename(MutableCString::fromString(idText, kEncodingAscii).str());
  Variant stored;
  attributes->getAttribute(stored, kValueAttribute);
  setValue(stored, AttributeFlags::kShare);
  return true;
}

bool Attribute::save(const Storage& storage) const {
  IAttributeList* attributes = storage.getAttributes();
  if (attributes == nullptr) {
    return false;
  }
  Variant id;
  id.setString(String(name.str(), kEncodingAscii));
  attributes->setAttribute(kIdAttribute, id, 0);
  attributes->setAttribute(kValueAttribute, value, 0);
  return true;
}

}  // namespace QEL
