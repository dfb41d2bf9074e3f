#include "foundation/values/attributenames.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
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
  int users = 0;
};

// One part of the table; a name always lives in the part its hash picks.
class NameTable {
 public:
  MutableCString acquire(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = names.find(std::string_view(text));
    if (found != names.end()) {
      ++found->second->users;
      return found->second->text;
    }
    auto name = std::make_unique<SharedName>();
    name->text.append(text);
    if (name->text.isEmpty()) {
      // No memory for the text: an unshared empty name, which release ignores.
      return {};
    }
    name->users = 1;
    const std::string_view key(name->text.str());
    MutableCString result = name->text;
    names.emplace(key, std::move(name));
    return result;
  }

  void release(const char* text) {
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = names.find(std::string_view(text));
    if (found != names.end() && --found->second->users <= 0) {
      names.erase(found);
    }
  }

  int count() {
    const std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(names.size());
  }

 private:
  std::mutex mutex;
  std::unordered_map<std::string_view, std::unique_ptr<SharedName>> names;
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

NameTable& table(const char* text) {
  return tables()[std::hash<std::string_view>()(std::string_view(text)) % kParts];
}

std::atomic<uint64_t> renames{0};

}  // namespace

MutableCString AttributeNames::acquire(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return {};
  }
  return table(text).acquire(text);
}

void AttributeNames::release(const MutableCString& name) {
  if (!name.isEmpty()) {
    table(name.str()).release(name.str());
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
