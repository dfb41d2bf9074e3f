// The storage behind both dictionaries: entries in the order their keys were
// first set, found by key through a hash index.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qel/base.h"

namespace QEL::Text {

// Entry gives its key as Entry::KeyView through keyView(); the view must stay
// valid and unchanged while the entry is in the table. Entries live on the
// heap so that texts handed out of one entry survive changes to the others.
//
// Queries (a URL's parameters, for one) can come from outside with any
// number of entries, which is why lookups go through the index instead of a
// walk over the entries.
template <class Entry>
class DictionaryTable {
 public:
  using KeyView = typename Entry::KeyView;

  int count() const { return static_cast<int>(entries_.size()); }

  Entry* at(int index) const {
    return index >= 0 && static_cast<size_t>(index) < entries_.size() ? entries_[size_t(index)].get() : nullptr;
  }

  Entry* find(KeyView key) const {
    auto found = index_.find(key);
    return found != index_.end() ? entries_[found->second].get() : nullptr;
  }

  // The key must not be in the table yet. Throws std::bad_alloc with the
  // table unchanged.
  void append(std::unique_ptr<Entry> entry) {
    if (entries_.size() == entries_.capacity()) {
      // reserve() grows to exactly what it is asked for: asking for one more
      // slot per key would copy the whole table on every append.
      entries_.reserve(entries_.size() < 8 ? 8 : entries_.size() * 2);
    }
    index_.emplace(entry->keyView(), entries_.size());
    entries_.push_back(std::move(entry));  // cannot throw after the reserve
  }

  bool remove(KeyView key) {
    auto found = index_.find(key);
    if (found == index_.end()) {
      return false;
    }
    const size_t position = found->second;
    // The index holds a view of the entry's key, so it goes first.
    index_.erase(found);
    entries_.erase(entries_.begin() + std::ptrdiff_t(position));
    for (auto& slot : index_) {
      if (slot.second > position) {
        --slot.second;
      }
    }
    return true;
  }

  void clear() {
    index_.clear();
    entries_.clear();
  }

  // Makes the table hold the entries of source, a dictionary answering
  // count(), keyAt() and valueAt(), passing over null keys; put(table, key,
  // value) sets one entry. Built aside and swapped in: source may be a wrapper
  // that reads this very table, and running out of memory half way leaves the
  // table as it was.
  template <class Source, class Put>
  tresult assign(const Source& source, Put put) {
    DictionaryTable copy;
    const int sourceCount = source.count();
    for (int i = 0; i < sourceCount; ++i) {
      const auto key = source.keyAt(i);
      if (key == nullptr) {
        continue;
      }
      if (put(copy, key, source.valueAt(i)) != kResultOk) {
        return kResultFailed;
      }
    }
    swap(copy);
    return kResultOk;
  }

  void swap(DictionaryTable& other) noexcept {
    entries_.swap(other.entries_);
    index_.swap(other.index_);
  }

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<KeyView, size_t> index_;
};

}  // namespace QEL::Text
