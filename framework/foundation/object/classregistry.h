// The registry of every class record of the process, found by persistent name.
#pragma once

#include <array>
#include <list>
#include <vector>

#include "foundation/object/metaclass.h"
#include "foundation/text/mutablecstring.h"

namespace QEL {

// Walks the registered class records.
class IClassIterator : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xCEC32585, 0x7E3F, 0x44A2, 0xBD59, 0xD1D8CCB2587D);

  virtual bool done() = 0;                // 3: no record left
  virtual const MetaClass* next() = 0;    // 4: current record, then advance; null at the end

 protected:
  ~IClassIterator() = default;
};

// One property as the framework libraries see it.
struct PropertyDescription {
  MutableCString name;
  MutableCString typeName;
  int32_t typeCode = 0;
};

class IPropertyDescriptionCollector {
 public:
  virtual void addProperty(const PropertyDescription& description) = 0;  // 3

 protected:
  ~IPropertyDescriptionCollector() = default;
};

class ClassRegistry : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x25CA4B07, 0x72B2, 0x46D9, 0xA59F, 0xC5B398B4C3BF);
  static constexpr int kBucketCount = 100;

  // The registry lives inside the runtime registry: counting does nothing.
  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  virtual const char* getName() const;                 // 3
  virtual IClassIterator* newIterator() const;         // 4: one reference
  virtual int32_t reserved5() { return 0; }            // 5
  virtual tresult enumerateProperties(IPropertyDescriptionCollector& collector,
                                      const MetaClass& record) const;  // 6
  virtual const MetaClass* findClass(const char* name) const;       // 7
  virtual int32_t reserved8() { return 0; }            // 8

  // Appends the record; its key is the persistent name when set, else the
  // class name. A later record with the same key stays behind the first.
  void registerClass(const MetaClass& record);
  int countClasses() const { return static_cast<int>(records.size()); }
  // Frees every list and the hash; the records themselves are static.
  void clear();

  static uint32_t hashName(const char* name);
  static int bucketOf(const char* name);

 private:
  struct Entry {
    const char* key;
    const MetaClass* record;
  };
  const char* name = nullptr;
  std::vector<const MetaClass*> records;
  std::array<std::list<Entry>, kBucketCount> buckets;
};

}  // namespace QEL
