/*
 * Keeps named values as entries of an owning array, in the order they were added, and offers them
 * by name, by position, as queues and to scripts. The AttributeAccessor methods convert types and
 * settle ownership, and reach the data through readList and writeList; Attributes implements the
 * storage beneath. Long lists find names through an index of positions, so code that adds, removes
 * or moves entries must also update, rebuild or drop that index. Values travel with ownership
 * flags: an adopted reference is used up even when the call fails.
 */
#include "foundation/storage/attributes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <new>

#include "foundation/values/attribute.h"
#include "foundation/storage/attributenameindex.h"
#include "foundation/storage/attributequeue.h"
#include "foundation/containers/containeriterator.h"
#include "foundation/storage/persistentattributes.h"
#include "foundation/object/storage.h"
#include "foundation/containers/wrappingiterator.h"

namespace QEL {

QEL_DEFINE_CLASS(Attributes, Object, nullptr);

namespace {

// Each row needs a branch of the same name in invokeMethod, which compares the names as text. The
// row of nulls ends the table.
const MethodRow attributesMethods[] = {{"countAttributes", "", "int"},
                                       {"getAttributeName", "index: int", "string"},
                                       {"getAttributeValue", "index: int", "variant"},
                                       {"getAttribute", "name: string", "variant"},
                                       {"setAttribute", "name: string, value: variant", "bool"},
                                       {"queueAttribute", "id: string, value: variant", "bool"},
                                       {"newQueueIterator", "id: string", "Iterator"},
                                       {"contains", "id: string", "bool"},
                                       {nullptr, nullptr, nullptr}};

[[maybe_unused]] const bool attributesRecordSet = (Attributes::metaClass.setClassUID(Attributes::kClassUID),
                                                   Attributes::metaClass.setSecondaryNamespace("System"),
                                                   Attributes::metaClass.setMethodTable(attributesMethods), true);

// The variant takes no reference of its own; the flags passed along with it decide whether the
// list adopts or shares the object. A null object gives an object value holding null.
Variant objectValue(Object* object) {
  Variant value;
  value.setObject(object != nullptr ? object->asUnknown() : nullptr, false);
  return value;
}

// A variant that borrows the record's string or object.
Variant borrowedCopy(const VariantRecord& record) {
  Variant value;
  // With kShared left set, the copy would release a reference it had not taken when it goes out of
  // scope.
  value.type = static_cast<uint16_t>(record.type & ~VariantRecord::kShared);
  value.intValue = record.intValue;
  return value;
}

// A script index: doubles are truncated, other values read as 0; numbers
// beyond the int range read as a position that holds nothing.
int scriptIndex(const VariantRecord& record) {
  switch (record.valueType()) {
    case VariantRecord::kInt:
      return record.intValue >= 0 && record.intValue <= INT32_MAX ? static_cast<int>(record.intValue) : -1;
    case VariantRecord::kFloat: {
      const double truncated = std::trunc(record.floatValue);
      // 2.9 gives 2, and -0.5 truncates to negative zero, which passes the test and gives 0. NaN
      // fails both comparisons and gives -1.
      return truncated >= 0.0 && truncated <= double(INT32_MAX) ? static_cast<int>(truncated) : -1;
    }
    default:
      return 0;
  }
}

// A script name argument as 8-bit text.
MutableCString scriptName(const VariantRecord& record) {
  String text;
  borrowedCopy(record).toText(text);
  return MutableCString::fromString(text, kEncodingAscii);
}

// Hands out the queued objects of one class instead of the queue's entries.
class QueueObjectIterator final : public WrappingIterator {
 public:
  QueueObjectIterator(Iterator* inner, const MetaClass& record) : WrappingIterator(inner), wanted(record) {}

  // A null may mean an entry that is not an object of the wanted class as well as the end, so a
  // loop has to ask done() instead of stopping at the first null.
  Object* next() override { return objectOf(WrappingIterator::next()); }
  Object* previous() override { return objectOf(WrappingIterator::previous()); }

 protected:
  ~QueueObjectIterator() override = default;

 private:
  Object* objectOf(Object* entry) const {
    if (entry == nullptr || !entry->canCast(Attribute::metaClass)) {
      return nullptr;
    }
    const Variant& value = static_cast<Attribute*>(entry)->getValue();
    if (value.valueType() != VariantRecord::kObject) {
      return nullptr;
    }
    Object* object = castObject<Object>(value.object);
    return object != nullptr && object->canCast(wanted) ? object : nullptr;
  }

  // Kept by reference, so the class record must outlive the iterator.
  const MetaClass& wanted;
};

// Holds a list while an operation may release the entry that keeps it alive.
class ListGuard {
 public:
  explicit ListGuard(IAttributeList& guarded) : list(guarded) { list.retain(); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
  ~ListGuard() { list.release(); }

 private:
  IAttributeList& list;
};

}  // namespace

// ---- AttributeAccessor ----

AttributeQueue* AttributeAccessor::findQueue(const MutableCString& name) const {
  // The pointer returned is borrowed. It stays valid after this local value is gone because the
  // entry in the list still holds the queue, and so it lasts until that entry is replaced or
  // removed.
  Variant value;
  if (!readList().getAttribute(value, name) || value.valueType() != VariantRecord::kObject) {
    return nullptr;
  }
  return castObject<AttributeQueue>(value.object);
}

// A missing name and a stored empty text both come back as an empty string; the overload with an
// out parameter tells them apart.
String AttributeAccessor::getString(const MutableCString& name) const {
  String text;
  Variant value;
  if (readList().getAttribute(value, name)) {
    value.toText(text);
  }
  return text;
}

bool AttributeAccessor::getString(const MutableCString& name, String& text) const {
  Variant value;
  // The caller's text is left as it was, so a default put there beforehand survives a missing
  // name.
  if (!readList().getAttribute(value, name)) {
    return false;
  }
  switch (value.valueType()) {
    case VariantRecord::kObject: {
      // An object has to describe itself through toString, and its refusal becomes the result;
      // numbers and the like go through toText below.
      Object* object = castObject<Object>(value.object);
      return object != nullptr && object->toString(text);
    }
    case VariantRecord::kString:
      value.toString(text);
      return true;
    default:
      value.toText(text);
      return true;
  }
}

MutableCString AttributeAccessor::getCString(const MutableCString& name) const {
  return MutableCString::fromString(getString(name), kEncodingAscii);
}

// Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Texts are not parsed: they
// read as 0, just as a missing name does.
int64_t AttributeAccessor::getInt(const MutableCString& name) const {
  Variant value;
  if (!readList().getAttribute(value, name)) {
    return 0;
  }
  switch (value.valueType()) {
    case VariantRecord::kInt:
      return value.intValue;
    case VariantRecord::kFloat: {
      // Converting a double outside the 64-bit range is undefined, so it is held at the limits.
      const double truncated = std::trunc(value.floatValue);
      // NaN compares false with both limits and would reach the cast, so it is taken out first.
      if (std::isnan(truncated)) {
        return 0;
      }
      // The constant is 2 to the power of 63, one more than INT64_MAX, which a double cannot hold
      // exactly; hence >= here. The lower limit is exact as a double and may be converted, hence <
      // there.
      if (truncated >= 9223372036854775808.0) {
        return INT64_MAX;
      }
      if (truncated < -9223372036854775808.0) {
        return INT64_MIN;
      }
      return static_cast<int64_t>(truncated);
    }
    default:
      return 0;
  }
}

IScriptObject* AttributeAccessor::getObject(const MutableCString& name) const {
  Variant value;
  if (!readList().getAttribute(value, name) || value.valueType() != VariantRecord::kObject) {
    return nullptr;
  }
  IScriptObject* script = nullptr;
  // An object without the script interface is answered like a missing name, with null.
  if (queryInterfaceOf(value.object, &script) != kResultOk || script == nullptr) {
    return nullptr;
  }
  script->release();  // the list keeps the object alive
  return script;
}

bool AttributeAccessor::setFlag(const MutableCString& name) {
  Variant value;
  value.setInt(1);
  return writeList().setAttribute(name, value, 0);
}

bool AttributeAccessor::setString(const MutableCString& name, const char* text) {
  return setStringValue(name, String(text, kEncodingAscii));
}

bool AttributeAccessor::setStringValue(const MutableCString& name, const String& text) {
  Variant value;
  value.setString(text);
  return writeList().setAttribute(name, value, 0);
}

// The caller's reference passes to the list, which also releases it when the entry cannot be made.
// A caller therefore must not release the object after this call, whatever it returns.
bool AttributeAccessor::setObjectAttribute(const MutableCString& name, Object* object) {
  return writeList().setAttribute(name, objectValue(object), AttributeFlags::kAdopt);
}

// Unlike setObjectAttribute, this leaves the choice of ownership to the caller's flags.
bool AttributeAccessor::setObject(const MutableCString& name, IUnknown* object, int flags) {
  Variant value;
  value.setObject(object, false);
  return writeList().setAttribute(name, value, flags);
}

// The object saves into a separate list that is stored only after success, so a refused save
// leaves whatever the name held before in place.
bool AttributeAccessor::saveObject(const MutableCString& name, const Object& object) {
  auto* saved = new Attributes;
  if (saved == nullptr) {
    return false;
  }
  if (!object.save(Storage(*saved))) {
    saved->release();
    return false;
  }
  return setObjectAttribute(name, saved);
}

bool AttributeAccessor::loadObject(const MutableCString& name, Object& target) const {
  // The copy holds a reference of its own, so the stored object outlives
  // whatever target's load does to this list.
  Variant value;
  if (!readList().getAttribute(value, name) || value.valueType() != VariantRecord::kObject) {
    return false;
  }
  // What saveObject stored is an attribute list and can be loaded from directly.
  if (Attributes* stored = castObject<Attributes>(value.object)) {
    return target.load(Storage(*stored));
  }
  Object* stored = castObject<Object>(value.object);
  // Otherwise the name may hold a live object. If it is of the target's class or one derived from
  // it, its state is carried over by saving it to a temporary list and loading that.
  if (stored == nullptr || !stored->canCast(target.getTypeInfo())) {
    return false;
  }
  auto* transfer = new Attributes;
  if (transfer == nullptr) {
    return false;
  }
  stored->save(Storage(*transfer));
  const bool loaded = target.load(Storage(*transfer));
  transfer->release();
  return loaded;
}

bool AttributeAccessor::queueObject(const MutableCString& name, Object* object, int flags) {
  return writeList().queueAttribute(name, objectValue(object), flags);
}

// Appends to the queue already under the name, or puts a new one there in place of any other
// value. An empty container still leaves a queue behind, so the name exists afterwards.
bool AttributeAccessor::queueObjects(const MutableCString& name, const Container& container) {
  AttributeQueue* queue = findQueue(name);
  if (queue == nullptr) {
    queue = new AttributeQueue;
    // The list owns the queue from here on; the local pointer stays usable because the new entry
    // keeps the queue alive.
    if (queue == nullptr || !setObjectAttribute(name, queue)) {
      return false;
    }
  }
  Iterator* iterator = container.newIterator();
  if (iterator == nullptr) {
    return false;
  }
  while (!iterator->done()) {
    // Null items are passed over. The queue shares the others, so the container keeps its own
    // references.
    if (Object* item = iterator->next()) {
      queue->queue(objectValue(item), AttributeFlags::kShare);
    }
  }
  iterator->release();
  return true;
}

// Entries that are not objects of the wanted class are taken out and dropped on the way to the
// first match. Asking for the wrong class can thus empty the queue and still return null.
Object* AttributeAccessor::unqueueObject(const MutableCString& name, const MetaClass& record) {
  for (;;) {
    Variant value;
    if (!writeList().unqueueAttribute(name, value)) {
      return nullptr;
    }
    if (value.valueType() != VariantRecord::kObject) {
      continue;
    }
    Object* object = castObject<Object>(value.object);
    if (object != nullptr && object->canCast(record)) {
      // The caller's reference; the one the value holds goes with it.
      object->retain();
      return object;
    }
  }
}

Iterator* AttributeAccessor::newQueueIterator(const MutableCString& name, const MetaClass& record) const {
  AttributeQueue* queue = findQueue(name);
  if (queue == nullptr) {
    return nullptr;
  }
  Iterator* entries = queue->newIterator();
  // Asking for Attribute itself gives the raw entries, plain values included; any other class goes
  // through the filter, which unpacks the objects.
  if (entries == nullptr || &record == &Attribute::metaClass) {
    return entries;
  }
  auto* objects = new QueueObjectIterator(entries, record);
  if (objects == nullptr) {
    entries->release();
  }
  return objects;
}

// ---- Attributes ----

Attributes::Attributes() { entries.setOwning(true); }

Attributes::Attributes(const Attributes& other)
    : Object(other), IAttributeList(), AttributeAccessor(other) {
  entries.setOwning(true);
  entries.copyFrom(other.entries);
  // An index belongs to one array, so the copy builds its own instead of taking over the other's.
  reindex();
}

// The index goes before the entries: a value released with its entry may
// look names up in this list, and the index holds positions only.
Attributes::~Attributes() {
  nameIndex.reset();
  entries.removeAll(&Attribute::fetchValue);
}

// Must follow any change that moves positions. Eight entries stay without an index and the ninth
// brings one. The old index goes first, so that a failed build leaves none rather than one with
// outdated positions.
void Attributes::reindex() {
  nameIndex.reset();
  if (entries.count() > AttributeNameIndex::kThreshold) {
    try {
      nameIndex = std::make_unique<AttributeNameIndex>(entries);
    } catch (const std::bad_alloc&) {
      // Lookups walk the entries instead.
    }
  }
}

tresult Attributes::queryInterface(const UID& interfaceId, void** obj) {
  // Both identifiers lead to the same interface pointer.
  if (interfaceId == IAttributeList::iid || interfaceId == IAttributeList::kAlternateUID) {
    *obj = static_cast<IAttributeList*>(this);
    retain();
    return kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

Attribute* Attributes::find(const MutableCString& name) const {
  const char* wanted = name.str();
  // A rename anywhere makes the index outdated, and it is then passed over in favour of the walk.
  // Both ways give the first entry when a name occurs twice.
  if (nameIndex != nullptr && nameIndex->isCurrent()) {
    const std::string_view text(wanted);
    const int position = nameIndex->find(entries, text, AttributeNameIndex::hashOf(text));
    return position >= 0 ? static_cast<Attribute*>(entries.at(position)) : nullptr;
  }
  const int total = entries.count();
  for (int index = 0; index < total; ++index) {
    auto* entry = static_cast<Attribute*>(entries.at(index));
    if (std::strcmp(entry->getName().str(), wanted) == 0) {
      return entry;
    }
  }
  return nullptr;
}

// Callers take null to mean that nothing sits at this position.
Attribute* Attributes::entryAt(int index) const { return static_cast<Attribute*>(entries.at(index)); }

// Prepares for count entries in total, not for count more. A false result loses no entries: the
// list works on, with growth left to the later additions.
bool Attributes::reserve(int count) {
  if (count <= entries.count()) {
    return true;
  }
  if (count > entries.getItems().capacity() && !entries.getItems().resize(count)) {
    return false;
  }
  if (count > AttributeNameIndex::kThreshold) {
    try {
      // The index is made even while the list is still short, and placeEntry then keeps it in
      // step. For 100 names on an empty list the table gets 256 slots, the first power of two not
      // below 200, and need not grow while they are added.
      if (nameIndex == nullptr || !nameIndex->isCurrent()) {
        nameIndex = std::make_unique<AttributeNameIndex>(entries);
      }
      nameIndex->reserve(entries, size_t(count));
    } catch (const std::bad_alloc&) {
      nameIndex.reset();
      return false;
    }
  }
  return true;
}

const char* Attributes::nameAt(int index) const {
  const Attribute* entry = entryAt(index);
  return entry != nullptr ? entry->getName().str() : "";
}

Attribute* Attributes::newEntry(const MutableCString& name) {
  auto* entry = Attribute::create(name);
  // A long name needs a buffer of its own; without one the entry would go
  // under the empty name.
  if (entry != nullptr && entry->getName().isEmpty() && !name.isEmpty()) {
    entry->release();
    return nullptr;
  }
  return entry;
}

// On success the entry's reference belongs to the list; on false it is still the caller's to
// release. Trouble with the index does not count as failure, since lookups can walk.
bool Attributes::placeEntry(Attribute* entry) {
  if (!entries.add(entry)) {
    return false;
  }
  if (nameIndex != nullptr && nameIndex->isCurrent()) {
    try {
      const std::string_view text(entry->getName().str());
      // The entry was just appended, so its position is the last one. The index ignores it if an
      // earlier entry has the same name.
      nameIndex->add(entries, text, AttributeNameIndex::hashOf(text), entries.count() - 1);
    } catch (const std::bad_alloc&) {
      // Growing gives up the old table before the new one is allocated, so an index whose add
      // threw cannot be used again. The next entry placed in a long list tries to build a new one.
      nameIndex.reset();
    }
  } else if (entries.count() > AttributeNameIndex::kThreshold) {
    reindex();
  }
  return true;
}

// Does not look for the name first, so a repeated name gives a second entry. The returned entry
// belongs to the list. Each way out settles an adopted reference: directly when there is no entry,
// otherwise through the entry that holds it.
Attribute* Attributes::appendEntry(const MutableCString& name, const Variant& value, int flags) {
  Attribute* entry = newEntry(name);
  if (entry == nullptr) {
    Attribute::releaseAdopted(value, flags);
    return nullptr;
  }
  entry->setValue(value, flags);
  if (!placeEntry(entry)) {
    entry->release();
    return nullptr;
  }
  return entry;
}

// The opposite of appendEntry on failure: the value stays with the caller, who can still use it.
bool Attributes::appendTaking(const MutableCString& name, Variant& value) {
  Attribute* entry = newEntry(name);
  if (entry == nullptr) {
    return false;
  }
  entry->takeValueFrom(value);
  if (!placeEntry(entry)) {
    // The value has to go back before the release, which would otherwise destroy it together with
    // the entry.
    entry->takeValue(value);
    entry->release();
    return false;
  }
  return true;
}

tresult Attributes::createInstance(const UID& classId, const UID& interfaceId, void** obj) {
  if (obj == nullptr) {
    return kResultFailed;
  }
  *obj = nullptr;
  // The cast interface carries no reference: the new object would be gone
  // before the caller saw it.
  if (interfaceId == IObjectCast::iid) {
    return kNoInterface;
  }
  Object* made = nullptr;
  if (classId == Attributes::kClassUID) {
    made = new Attributes;
  } else if (classId == PersistentAttributes::kClassUID) {
    made = new PersistentAttributes;
  } else if (classId == AttributeQueue::kClassUID) {
    made = new AttributeQueue;
  } else {
    return kNoInterface;
  }
  if (made == nullptr) {
    return kResultFailed;
  }
  // A successful query adds the caller's reference and the release drops the one from creation. If
  // the interface is not supported, that release frees the object.
  const tresult result = made->queryInterface(interfaceId, obj);
  made->release();
  return result;
}

bool Attributes::getAttributeName(MutableCString& name, int index) const {
  const Attribute* entry = entryAt(index);
  if (entry == nullptr) {
    return false;
  }
  name = entry->getName();
  return true;
}

bool Attributes::getAttributeValue(Variant& value, int index) const {
  const Attribute* entry = entryAt(index);
  if (entry == nullptr) {
    return false;
  }
  value = entry->getValue();
  return true;
}

// A known name keeps its position and gets the new value; where a name occurs twice, the first
// entry is the one changed.
bool Attributes::setAttribute(const MutableCString& name, const Variant& value, int flags) {
  if (Attribute* entry = find(name)) {
    entry->setValue(value, flags);
    return true;
  }
  return appendEntry(name, value, flags) != nullptr;
}

// Saves the look-up, so the caller must know that the name is new. A second entry of the same name
// would be counted and reachable by position, but hidden from access by name.
bool Attributes::appendAttribute(const MutableCString& name, const Variant& value, int flags) {
  return appendEntry(name, value, flags) != nullptr;
}

bool Attributes::getAttribute(Variant& value, const MutableCString& name) const {
  const Attribute* entry = find(name);
  if (entry == nullptr) {
    return false;
  }
  value = entry->getValue();
  return true;
}

bool Attributes::queueAttribute(const MutableCString& name, const Variant& value, int flags) {
  AttributeQueue* queue = findQueue(name);
  if (queue != nullptr) {
    return queue->queue(value, flags);
  }
  // The new queue replaces what the name held, which may be the very
  // object (or text) the value only borrows: a reference of our own keeps
  // it alive until the queue has taken it.
  Variant held(value);
  held.share();
  queue = new AttributeQueue;
  if (queue == nullptr || !setObjectAttribute(name, queue)) {
    // A queue that could not be stored was already released by setObjectAttribute, which leaves
    // the adopted value to settle here.
    Attribute::releaseAdopted(value, flags);
    return false;
  }
  return queue->queue(value, flags);
}

// Taking out the last value leaves the empty queue under its name, so contains still answers true.
bool Attributes::unqueueAttribute(const MutableCString& name, Variant& value) {
  AttributeQueue* queue = findQueue(name);
  return queue != nullptr && queue->unqueue(value);
}

bool Attributes::contains(const MutableCString& name) const { return find(name) != nullptr; }

// Removes the first entry of the name; a later duplicate becomes the one found. A long list
// rebuilds its index at each removal.
bool Attributes::removeAttribute(const MutableCString& name) {
  Attribute* entry = find(name);
  if (entry == nullptr) {
    return false;
  }
  entries.remove(entry);
  // Reindexed before the entry goes: the positions after it moved, and its
  // value may look names up in this list while it is released.
  reindex();
  entry->release();
  return true;
}

void Attributes::removeAll() {
  nameIndex.reset();
  entries.removeAll(&Attribute::fetchValue);
}

void Attributes::copyFrom(IAttributeList& other) {
  Attributes* source = castObject<Attributes>(&other);
  // Copying a list onto itself has to stop here, as removeAll would empty the source too.
  if (source == this) {
    return;
  }
  // other may be a list nested in this one, which removeAll would free.
  const ListGuard guard(other);
  removeAll();
  // Another Attributes object has its entry array copied as a whole; a foreign list is read
  // through its interface, entry by entry.
  if (source != nullptr) {
    entries.copyFrom(source->entries);
    reindex();
    return;
  }
  const int total = other.countAttributes();
  for (int index = 0; index < total; ++index) {
    MutableCString name;
    Variant value;
    other.getAttributeName(name, index);
    other.getAttributeValue(value, index);
    IAttributeList* nestedList = nullptr;
    if (value.valueType() == VariantRecord::kObject &&
        queryInterfaceOf(value.object, &nestedList) == kResultOk && nestedList != nullptr) {
      // A nested list is copied into one of our own, so later changes to the foreign list do not
      // show here.
      if (auto* nested = new Attributes) {
        nested->copyFrom(*nestedList);
        setObjectAttribute(name, nested);
      }
      nestedList->release();
      continue;
    }
    // Goes by name, so when the source repeats a name the last value wins.
    setAttribute(name, value, AttributeFlags::kShare);
  }
}

// Merges: names that other lacks stay, and names it has are overwritten. Nested lists are shared,
// not copied as in copyFrom, so a change inside one shows in both lists.
void Attributes::addFrom(IAttributeList& other, IAttributeFilter* filter) {
  const ListGuard guard(other);
  const int total = other.countAttributes();
  for (int index = 0; index < total; ++index) {
    MutableCString name;
    Variant value;
    other.getAttributeName(name, index);
    // Without a filter each entry is taken.
    if (filter != nullptr && !filter->accepts(name)) {
      continue;
    }
    other.getAttributeValue(value, index);
    setAttribute(name, value, AttributeFlags::kShare);
  }
}

Object* Attributes::clone() const { return new Attributes(*this); }

// Order counts: the same two names and values stored the other way round are not equal.
bool Attributes::equals(const Object& other) const {
  if (!other.canCast(Attributes::metaClass)) {
    return false;
  }
  const auto& list = static_cast<const Attributes&>(other);
  const int total = countAttributes();
  if (list.countAttributes() != total) {
    return false;
  }
  for (int index = 0; index < total; ++index) {
    const Attribute* mine = entryAt(index);
    const Attribute* theirs = list.entryAt(index);
    if (std::strcmp(mine->getName().str(), theirs->getName().str()) != 0 ||
        !mine->getValue().isEqual(theirs->getValue())) {
      return false;
    }
  }
  return true;
}

bool Attributes::load(const Storage& storage) {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  // Replaces the whole content; entries that the stored list lacks do not survive a load.
  copyFrom(*list);
  return true;
}

bool Attributes::save(const Storage& storage) const {
  IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return false;
  }
  // copyFrom only reads its source.
  list->copyFrom(*const_cast<Attributes*>(this));
  return true;
}

void Attributes::makeValidName(MutableCString& name) const {
  // Works through a fixed buffer so that names of any length take few appends.
  char buffer[512];
  int used = 0;
  MutableCString valid;
  for (const char* position = name.str(); *position != '\0'; ++position) {
    // Goes byte by byte, so a character of several bytes becomes as many underscores. "a b-1"
    // turns into "a_b_1", a leading digit stays, and different names such as "a-b" and "a b" can
    // end up the same.
    const auto byte = static_cast<unsigned char>(*position);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    buffer[used++] = keep ? static_cast<char>(byte) : '_';
    // Emptied as soon as it is full, before the next byte would be written past its end. A name of
    // 600 bytes takes two appends, of 512 and 88.
    if (used == static_cast<int>(sizeof(buffer))) {
      valid.append(buffer, used);
      used = 0;
    }
  }
  if (used > 0) {
    valid.append(buffer, used);
  }
  // Assigned last because the loop reads from name's own text.
  name = valid;
}

bool Attributes::getProperty(Variant& value, const MutableCString& name) const { return getAttribute(value, name); }

bool Attributes::setProperty(const MutableCString& name, const Variant& value) {
  // Objects are shared, so the caller keeps its own reference.
  const int flags = value.valueType() == VariantRecord::kObject ? AttributeFlags::kShare : 0;
  return setAttribute(name, value, flags);
}

// True means that the method exists, not that it succeeded: a position that holds nothing gives an
// empty name and still true. Unknown methods go on to Object.
bool Attributes::invokeMethod(Variant& result, IMessage& call) {
  const char* id = call.getID();
  if (std::strcmp(id, "countAttributes") == 0) {
    result.setInt(countAttributes());
    return true;
  }
  if (std::strcmp(id, "getAttributeName") == 0) {
    MutableCString name;
    getAttributeName(name, scriptIndex(call.getArg(0)));
    result.setString(String(name.str(), kEncodingAscii));
    return true;
  }
  if (std::strcmp(id, "getAttributeValue") == 0) {
    result.clear();
    getAttributeValue(result, scriptIndex(call.getArg(0)));
    result.share();
    return true;
  }
  if (std::strcmp(id, "getAttribute") == 0) {
    // Cleared first, so that a missing name leaves an empty result and not what the caller had in
    // it.
    result.clear();
    getAttribute(result, scriptName(call.getArg(0)));
    return true;
  }
  if (std::strcmp(id, "setAttribute") == 0) {
    // The argument is borrowed for the length of the call, and kShare has the entry take a
    // reference of its own.
    result.setBool(setAttribute(scriptName(call.getArg(0)), borrowedCopy(call.getArg(1)), AttributeFlags::kShare));
    return true;
  }
  if (std::strcmp(id, "queueAttribute") == 0) {
    result.setBool(queueAttribute(scriptName(call.getArg(0)), borrowedCopy(call.getArg(1)), AttributeFlags::kShare));
    return true;
  }
  if (std::strcmp(id, "newQueueIterator") == 0) {
    // The iterator holds the queue rather than this list: the entries it
    // walks belong to the queue, which may leave this list while a script
    // still iterates.
    const MutableCString name = scriptName(call.getArg(0));
    AttributeQueue* queue = findQueue(name);
    // Any object passes this class test, while queued plain values come out of the iterator as
    // null.
    Iterator* inner = queue != nullptr ? newQueueIterator(name, Object::metaClass) : nullptr;
    auto* iterator = inner != nullptr ? new ContainerIterator(inner, queue) : nullptr;
    if (iterator == nullptr) {
      // Without the outer iterator nothing else owns the inner one.
      if (inner != nullptr) {
        inner->release();
      }
      // A missing queue is no error for the script: it gets a null object.
      result.setObject(nullptr, false);
      return true;
    }
    result.setObject(iterator->asUnknown(), true);
    iterator->release();  // the result holds the only reference
    return true;
  }
  if (std::strcmp(id, "contains") == 0) {
    result.setBool(contains(scriptName(call.getArg(0))));
    return true;
  }
  return Object::invokeMethod(result, call);
}

}  // namespace QEL
