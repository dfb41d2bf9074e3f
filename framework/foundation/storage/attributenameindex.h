// AttributeNameIndex: where the first entry of each name sits in a long
// attribute list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QEL {

class ObjectArray;

// Documents load one key after another into one list, and each key is first
// looked up: without an index that is a walk over every entry so far. Short
// lists stay without one (a walk over a few names is cheaper than hashing).
// The index belongs to one list, which keeps it in step as it changes.
class AttributeNameIndex {
 public:
  // Lists longer than this get an index.
  static constexpr int kThreshold = 8;

  // Indexes the Attribute entries of the array.
  explicit AttributeNameIndex(const ObjectArray& entries);

  // The position of the first entry of the name, -1 when there is none; the
  // caller checks that the entry there still carries the name.
  int find(std::string_view name) const;
  // The entry appended at position; an earlier entry of the name stays the
  // one found.
  void add(std::string_view name, int position);
  // False when an entry of some list was renamed since the index was made:
  // one of its names may be gone.
  bool isCurrent() const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  // Own copies of the names: an entry renamed behind the list's back would
  // leave a view dangling.
  std::unordered_map<std::string, int, Hash, std::equal_to<>> positions_;
  uint64_t renames_ = 0;
};

}  // namespace QEL
