#include "foundation/values/attributenames.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace QEL {

namespace {

struct SharedName {
  // Holds a reference to the text buffer of its own. Every other holder
  // therefore sees a shared buffer and copies it before any change, which
  // keeps the text (and the table's key that points into it) fixed.
  MutableCString text;
  size_t hash = 0;
  int users = 0;
};

// A name with its hash, worked out once per acquire: it picks the part and
// the bucket both.
struct NameKey {
  // A new name is put in under the caller's text and then pointed at the
  // table's own copy: same bytes, same hash, so its place stays right.
  mutable std::string_view text;
  size_t hash;
  // The hashes first: a bucket's other names then cost no visit to their text.
  bool operator==(const NameKey& other) const { return hash == other.hash && text == other.text; }
};

struct NameKeyHash {
  size_t operator()(const NameKey& key) const noexcept { return key.hash; }
};

// One part of the table; a name always lives in the part its hash picks.
class NameTable {
 public:
  MutableCString acquire(std::string_view text, size_t hash, AttributeNames::Token& token) {
    const std::lock_guard<std::mutex> lock(mutex);
    // One walk of the bucket whether the name is there or not; the name
    // lives in the table's own node, so a use touches no further block.
    auto [place, isNew] = names.try_emplace(NameKey{text, hash});
    SharedName& name = place->second;
    if (!isNew) {
      ++name.users;
      token = &name;
      return name.text;
    }
    name.text.append(text.data(), static_cast<int>(text.size()));
    if (name.text.isEmpty()) {
      // No memory for the text: an unshared empty name, which release ignores.
      names.erase(place);
      token = nullptr;
      return {};
    }
    name.hash = hash;
    name.users = 1;
    place->first.text = std::string_view(name.text.str());
    token = &name;
    return name.text;
  }

  // The use being given back keeps the name alive up to here; only the
  // last one looks it up, to take it out.
  void release(SharedName& name) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (--name.users > 0) {
      return;
    }
    auto found = names.find(NameKey{std::string_view(name.text.str()), name.hash});
    if (found != names.end()) {
      names.erase(found);
    }
  }

  int count() {
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(names.size());
  }

 private:
  std::mutex mutex;
  // Nodes never move, so a token (the address of a node's name) stays
  // good until the name is taken out.
  std::unordered_map<NameKey, SharedName, NameKeyHash> names;
};

// Threads loading documents make and drop entries all the time; with one
// lock for every name they would wait on each other.
constexpr size_t kParts = 64;
using PartedTable = std::array<NameTable, kParts>;

// Never destroyed: entries of lists that static destructors free still give
// their names back after every other static is gone.
PartedTable& tables() {
  static PartedTable* const instance = new PartedTable;
  return *instance;
}

NameTable& table(size_t hash) { return tables()[hash % kParts]; }

std::atomic<uint64_t> renames{0};

}  // namespace

MutableCString AttributeNames::acquire(const char* text, Token& token) {
  token = nullptr;
  if (text == nullptr || text[0] == '\0') {
    return {};
  }
  const std::string_view view(text);
  const size_t hash = std::hash<std::string_view>()(view);
  return table(hash).acquire(view, hash, token);
}

void AttributeNames::release(Token token) {
  if (token != nullptr) {
    // The table made the name; the token is const only to its holders.
    auto* name = const_cast<SharedName*>(static_cast<const SharedName*>(token));
    table(name->hash).release(*name);
  }
}

int AttributeNames::count() {
  int total = 0;
  for (NameTable& part : tables()) {
    total += part.count();
  }
  return total;
}

void AttributeNames::noteRename() { renames.fetch_add(1, std::memory_order_relaxed); }

uint64_t AttributeNames::renameCount() { return renames.load(std::memory_order_relaxed); }

}  // namespace QEL
