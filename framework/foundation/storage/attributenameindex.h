// AttributeNameIndex: where the first entry of each name sits in a long
// attribute list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace QEL {

class ObjectArray;

// Documents load one key after another into one list, and each key is first
// looked up: without an index that is a walk over every entry so far. Short
// lists stay without one (a walk over a few names is cheaper than hashing).
// The index belongs to one list, which keeps it in step as it changes.
//
// An open table of {hash, position} pairs: the names stay in the entries, so
// adding one costs no allocation, and a look-up reads one entry's name only
// when the hashes agree.
class AttributeNameIndex {
 public:
  // Lists longer than this get an index.
  static constexpr int kThreshold = 8;

  // Indexes the Attribute entries of the array; throws std::bad_alloc.
  explicit AttributeNameIndex(const ObjectArray& entries);

  static size_t hashOf(std::string_view name);

  // The position of the first entry of the name in entries, -1 when there
  // is none.
  int find(const ObjectArray& entries, std::string_view name, size_t hash) const;
  // The entry appended at position, unless an earlier entry carries the
  // name already (that one stays the one found); throws std::bad_alloc.
  void add(const ObjectArray& entries, std::string_view name, size_t hash, int position);
  // Room for count names without growing; throws std::bad_alloc.
  void reserve(const ObjectArray& entries, size_t count);
  // False when an entry of some list was renamed since the index was made:
  // one of its names may be gone.
  bool isCurrent() const;

 private:
  struct Slot {
    uint32_t hash;
    int32_t position;  // -1: empty
  };

  // A table for at least expected names, at most half full.
  void grow(const ObjectArray& entries, size_t expected = 0);
  // The slot holding the name, or the empty slot where it would go.
  Slot& probe(const ObjectArray& entries, std::string_view name, uint32_t hash) const;

  std::unique_ptr<Slot[]> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
  uint64_t renames_ = 0;
};

}  // namespace QEL
