#include "commandtable.h"

#include <algorithm>

#include "qel/plugins.h"

namespace QEL {

namespace {

// Category and name joined by a byte that neither text can hold, so that
// ("ab", "c") and ("a", "bc") stay apart.
std::string commandKey(const char* category, const char* name) {
  std::string key(category);
  key.push_back('\0');
  key.append(name);
  return key;
}

}  // namespace

CommandTable& CommandTable::instance() {
  static CommandTable* const table = new CommandTable();
  return *table;
}

tresult CommandTable::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID) {
    *obj = static_cast<IUnknown*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult CommandTable::addHandler(ICommandHandler* handler) {
  if (handler == nullptr) {
    return kInvalidArgument;
  }
  if (isRegistered(handler)) {
    return kResultFalse;
  }
  handlers_.push_back(handler);
  return kResultOk;
}

tresult CommandTable::removeHandler(ICommandHandler* handler) {
  const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
  if (found == handlers_.end()) {
    return kResultFalse;
  }
  handlers_.erase(found);
  return kResultOk;
}

bool CommandTable::interpretCommand(const CommandMsg& msg, bool run) {
  CommandMsg request = msg;
  if (!run) {
    // A check must never carry anything out, whatever the caller put in the flags.
    request.flags |= CommandMsg::kCheckOnly;
  }
  // A handler may add or remove handlers while it runs (a window closing on
  // its own command), so the walk goes over a copy and skips those that
  // have gone meanwhile.
  const std::vector<ICommandHandler*> offered(handlers_.rbegin(), handlers_.rend());
  for (ICommandHandler* handler : offered) {
    if (!isRegistered(handler)) {
      continue;
    }
    // Kept alive through its own call even when the command drops the last
    // other reference to it.
    handler->retain();
    const bool handled = handler->interpretCommand(request);
    handler->release();
    if (handled) {
      return true;
    }
  }
  return false;
}

tresult CommandTable::registerCommand(const CommandDescription* description) {
  if (description == nullptr || description->category == nullptr || description->category[0] == '\0' ||
      description->name == nullptr || description->name[0] == '\0') {
    return kInvalidArgument;
  }
  std::string key = commandKey(description->category, description->name);
  const auto found = positions_.find(key);
  if (found != positions_.end()) {
    commands_[found->second]->assign(*description);
    return kResultOk;
  }
  commands_.push_back(std::make_unique<CommandTableEntry>(*description));
  positions_.emplace(std::move(key), commands_.size() - 1);
  return kResultOk;
}

int CommandTable::countCommands() const { return static_cast<int>(commands_.size()); }

const CommandDescription* CommandTable::getCommand(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= commands_.size()) {
    return nullptr;
  }
  return &commands_[static_cast<size_t>(index)]->description();
}

bool CommandTable::isRegistered(const ICommandHandler* handler) const {
  return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

}  // namespace QEL

QEL_EXPORT QEL::ICommandTable* QELGetCommandTable() { return &QEL::CommandTable::instance(); }
