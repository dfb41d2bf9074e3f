/*
 * Keeps the class records in two structures that registerClass fills together: a vector in
 * registration order, which iterators walk, and hash buckets, which findClass searches by name.
 * Both borrow their pointers, so a record and its name text must outlive the registration.
 */
#include "foundation/object/classregistry.h"

#include <cstring>

#include "foundation/object/refcounted.h"

namespace QEL {

namespace {

class ClassIterator final : public RefCounted, public IClassIterator {
 public:
  // The iterator owns a copy of the list, so classes registered or cleared during a walk neither
  // disturb it nor show up in it.
  explicit ClassIterator(std::vector<const MetaClass*> list) : records(std::move(list)) {}

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IClassIterator::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<IClassIterator*>(this);
      retain();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return RefCounted::retain(); }
  uint32_t release() override { return RefCounted::release(); }

  bool done() override { return position >= records.size(); }
  const MetaClass* next() override { return done() ? nullptr : records[position++]; }

 private:
  std::vector<const MetaClass*> records;
  size_t position = 0;
};

}  // namespace

tresult ClassRegistry::queryInterface(const UID& interfaceId, void** obj) {
  if (interfaceId == ClassRegistry::iid || interfaceId == kIUnknownUID) {
    *obj = this;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

const char* ClassRegistry::getName() const { return name != nullptr ? name : "Native Classes"; }

IClassIterator* ClassRegistry::newIterator() const { return new ClassIterator(records); }

// Hands over the rows of this record only, not those of its parents. A table ends at the row with
// a null name, and a null table yields nothing.
tresult ClassRegistry::enumerateProperties(IPropertyDescriptionCollector& collector,
                                           const MetaClass& record) const {
  const PropertyRow* row = record.getPropertyTable();
  for (; row != nullptr && row->name != nullptr; ++row) {
    PropertyDescription description;
    description.name = MutableCString(row->name);
    if (row->typeName != nullptr && row->typeName[0] != '\0') {
      description.typeName = MutableCString(row->typeName);
    } else if (row->classRecord != nullptr) {
      description.typeName = MutableCString(row->classRecord->getPersistentName());
    }
    description.typeCode = row->typeCode;
    collector.addProperty(description);
  }
  return kResultOk;
}

const MetaClass* ClassRegistry::findClass(const char* className) const {
  if (className == nullptr) {
    return nullptr;
  }
  for (const Entry& entry : buckets[bucketOf(className)]) {
    // Different names can share a bucket, so only the full text comparison decides.
    if (std::strcmp(entry.key, className) == 0) {
      return entry.record;
    }
  }
  return nullptr;
}

void ClassRegistry::registerClass(const MetaClass& record) {
  records.push_back(&record);
  const char* key = record.getPersistentName();
  buckets[bucketOf(key)].push_back(Entry{key, &record});
}

void ClassRegistry::clear() {
  records.clear();
  for (auto& bucket : buckets) {
    bucket.clear();
  }
}

uint32_t ClassRegistry::hashName(const char* text) {
  // Only the first two and the last two characters of longer names count.
  const size_t n = std::strlen(text);
  auto c = [text](size_t i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i]))); };
  uint32_t h = 0;
  if (n >= 4) {
    h = ((c(0) * 257 + c(1)) * 257 + c(n - 2)) * 257 + c(n - 1);
  } else {
    // Names under four characters count whole: "AB" gives 65 * 257 + 66 = 16771, then 16771 +
    // (16771 << 2) = 83855, which bucketOf puts in bucket 55.
    for (size_t i = 0; i < n; ++i) {
      h = h * 257 + c(i);
    }
  }
  return h + (h << (n % 32));
}

int ClassRegistry::bucketOf(const char* text) {
  // The mask drops the top bit before the remainder is taken, so a hash of 0x80000000 lands in
  // bucket 0, not 48.
  return static_cast<int>((hashName(text) & 0x7FFFFFFFu) % kBucketCount);
}

}  // namespace QEL
