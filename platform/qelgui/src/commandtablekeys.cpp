// The key mappings of the command table.
#include <algorithm>

#include "commandtable.h"
#include "keytext.h"
#include "qel/plugins.h"

namespace QEL {

namespace {

// Null and empty both count as missing. Callers test this before comparing with a std::string,
// which must not be given a null pointer.
bool hasText(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

// Remapping moves a key to the end of the order: if F5 ran A and is bound to B, A's binding goes
// and B's is appended last.
void CommandTable::bind(const std::string& category, const std::string& name, const KeyEvent& key) {
  // A key runs one command: whoever had it loses it.
  bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(), [&key](const Binding& b) { return b.key == key; }),
                  bindings_.end());
  // The stored copy is always a key-down event, whatever event type the caller passed in.
  KeyEvent stored = key;
  stored.type = KeyEvent::kKeyDown;
  bindings_.push_back(Binding{category, name, stored});
}

// The command need not be registered: keys may be mapped to a name that the table does not list.
tresult CommandTable::addKey(const char* category, const char* name, const KeyEvent& key) {
  if (!hasText(category) || !hasText(name) || !isValidKey(key)) {
    return kInvalidArgument;
  }
  bind(category, name, key);
  return kResultOk;
}

tresult CommandTable::removeKeys(const char* category, const char* name) {
  if (!hasText(category) || !hasText(name)) {
    return kResultFalse;
  }
  const auto before = bindings_.size();
  bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                 [&](const Binding& b) { return b.category == category && b.name == name; }),
                  bindings_.end());
  // A missing name and a command without keys both give kResultFalse.
  return bindings_.size() != before ? kResultOk : kResultFalse;
}

int CommandTable::countKeys(const char* category, const char* name) const {
  if (!hasText(category) || !hasText(name)) {
    return 0;
  }
  return static_cast<int>(std::count_if(bindings_.begin(), bindings_.end(), [&](const Binding& b) {
    return b.category == category && b.name == name;
  }));
}

bool CommandTable::getKey(KeyEvent& key, const char* category, const char* name, int index) const {
  if (!hasText(category) || !hasText(name) || index < 0) {
    return false;
  }
  for (const Binding& binding : bindings_) {
    // The index goes down only on a match, since && stops early. With bindings A, B, A and index
    // 1, the first A lowers it to 0, B leaves it alone and the second A is returned.
    if (binding.category == category && binding.name == name && index-- == 0) {
      key = binding.key;
      return true;
    }
  }
  return false;
}

// The texts handed out point into the binding, so they are valid only until the mappings change.
// Without a match the outputs are left untouched.
bool CommandTable::findKey(const KeyEvent& key, const char** category, const char** name) const {
  for (const Binding& binding : bindings_) {
    if (binding.key == key) {
      if (category != nullptr) {
        *category = binding.category.c_str();
      }
      if (name != nullptr) {
        *name = binding.name.c_str();
      }
      return true;
    }
  }
  return false;
}

bool CommandTable::interpretKey(const KeyEvent& key) {
  const char* category = nullptr;
  const char* name = nullptr;
  if (!findKey(key, &category, &name)) {
    return false;
  }
  // Copied: a handler may change the mappings while it runs.
  const std::string categoryText = category;
  const std::string nameText = name;
  // The message only borrows its texts; the local copies outlive the call below.
  CommandMsg msg;
  msg.category = categoryText.c_str();
  msg.name = nameText.c_str();
  return interpretCommand(msg, true);
}

}  // namespace QEL
