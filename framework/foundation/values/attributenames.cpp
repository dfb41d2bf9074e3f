#include "foundation/values/attributenames.h"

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

// Never destroyed: entries of lists that static destructors free still give
// their names back after every other static is gone.
NameTable& table() {
  static NameTable* const instance = new NameTable;
  return *instance;
}

}  // namespace

MutableCString AttributeNames::acquire(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return {};
  }
  return table().acquire(text);
}

void AttributeNames::release(const MutableCString& name) {
  if (!name.isEmpty()) {
    table().release(name.str());
  }
}

int AttributeNames::count() { return table().count(); }

}  // namespace QEL
