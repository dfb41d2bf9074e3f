/*
 * Maps a name's hash to the position of its first entry, in an open-addressed table whose size is
 * a power of two. Look-ups and insertions share one probe, which reads the names from the entries,
 * so the array passed in must be the one the positions came from.
 */
#include "foundation/storage/attributenameindex.h"

#include <functional>

#include "foundation/containers/objectarray.h"
#include "foundation/values/attribute.h"

namespace QEL {

namespace {

std::string_view entryName(const ObjectArray& entries, int position) {
  return static_cast<const Attribute*>(entries.at(position))->getName().str();
}

}  // namespace

AttributeNameIndex::AttributeNameIndex(const ObjectArray& entries) : renames_(Attribute::renameCount()) {
  grow(entries);
  const int total = entries.count();
  // Ascending order matters: of two entries with one name the lower position goes in first, and
  // add then ignores the later one.
  for (int index = 0; index < total; ++index) {
    const std::string_view name = entryName(entries, index);
    add(entries, name, hashOf(name), index);
  }
}

size_t AttributeNameIndex::hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }

AttributeNameIndex::Slot& AttributeNameIndex::probe(const ObjectArray& entries, std::string_view name,
                                                    uint32_t hash) const {
  // The mask wraps the walk round the end of the table; it stops because at least half the slots
  // stay empty.
  for (size_t place = hash & mask_;; place = (place + 1) & mask_) {
    Slot& slot = slots_[place];
    if (slot.position < 0 || (slot.hash == hash && entryName(entries, slot.position) == name)) {
      return slot;
    }
  }
}

int AttributeNameIndex::find(const ObjectArray& entries, std::string_view name, size_t hash) const {
  return probe(entries, name, static_cast<uint32_t>(hash)).position;
}

void AttributeNameIndex::add(const ObjectArray& entries, std::string_view name, size_t hash, int position) {
  // At most half full, so that a probe ends soon at an empty slot.
  if ((used_ + 1) * 2 > mask_ + 1) {
    grow(entries);
  }
  Slot& slot = probe(entries, name, static_cast<uint32_t>(hash));
  if (slot.position < 0) {
    slot = Slot{static_cast<uint32_t>(hash), position};
    ++used_;
  }
}

void AttributeNameIndex::reserve(const ObjectArray& entries, size_t count) {
  if (count * 2 > mask_ + 1) {
    grow(entries, count);
  }
}

void AttributeNameIndex::grow(const ObjectArray& entries, size_t expected) {
  size_t capacity = 32;
  // Nine entries need 9 * 4 = 36 slots, so 32 doubles to 64. The spare room lets a list grow for a
  // while before the next move.
  while (capacity < size_t(entries.count()) * 4 || capacity < (used_ + 1) * 4 || capacity < expected * 2) {
    capacity *= 2;
  }
  std::unique_ptr<Slot[]> old = std::move(slots_);
  const size_t oldCapacity = old != nullptr ? mask_ + 1 : 0;
  slots_.reset(new Slot[capacity]);
  mask_ = capacity - 1;
  for (size_t place = 0; place < capacity; ++place) {
    slots_[place] = Slot{0, -1};
  }
  // Moved by hash alone: the names stay unread.
  for (size_t index = 0; index < oldCapacity; ++index) {
    const Slot& moving = old[index];
    if (moving.position < 0) {
      continue;
    }
    // The names in the table are distinct, so a slot can take the next free place without being
    // compared.
    size_t place = moving.hash & mask_;
    while (slots_[place].position >= 0) {
      place = (place + 1) & mask_;
    }
    slots_[place] = moving;
  }
}

bool AttributeNameIndex::isCurrent() const { return renames_ == Attribute::renameCount(); }

}  // namespace QEL
