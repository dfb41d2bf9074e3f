// Commands of the GUI library (qelgui): the request record that travels to
// command handlers, the handler interface, and the process-wide command table
// that lists the application's commands and hands requests to the handlers
// registered with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qel/base.h"

namespace QEL {

class IStringObject;

// One command request (a menu item, a key binding, a script call). The texts
// are borrowed for the length of the call and compared byte for byte; a null
// text reads as "". A handler that keeps the request copies the texts. The
// invoker is not retained.
struct CommandMsg {
  // With this bit a handler answers whether it would carry the command out,
  // and carries out nothing.
  static constexpr uint32_t kCheckOnly = 1u << 0;

  const char* category = nullptr;
  const char* name = nullptr;
  IUnknown* invoker = nullptr;
  uint32_t flags = 0;

  const char* categoryText() const { return category != nullptr ? category : ""; }
  const char* nameText() const { return name != nullptr ? name : ""; }
  bool isCheckOnly() const { return (flags & kCheckOnly) != 0; }
};
static_assert(sizeof(CommandMsg) == 32);
static_assert(offsetof(CommandMsg, name) == 8);
static_assert(offsetof(CommandMsg, invoker) == 16);
static_assert(offsetof(CommandMsg, flags) == 24);

class ICommandHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xCB8108A9, 0xDC88, 0x4152, 0xADE0, 0xC3AE489D75B5);

  // 3: whether the handler takes commands of the message's category at all.
  virtual bool checkCommandCategory(const CommandMsg& msg) = 0;
  // 4: true when the command was carried out (for a check-only message: when
  // it would be).
  virtual bool interpretCommand(const CommandMsg& msg) = 0;

 protected:
  ~ICommandHandler() = default;
};

// One command as menus, key bindings and the command editor list it. The
// table copies the texts it is given and retains the display strings.
struct CommandDescription {
  const char* category = nullptr;
  const char* name = nullptr;
  // Comma-separated names of the arguments the command takes; null or "" for none.
  const char* arguments = nullptr;
  // The translated texts; null shows the untranslated one.
  IStringObject* displayCategory = nullptr;
  IStringObject* displayName = nullptr;
  // The name before translation; null reads as the name.
  const char* englishName = nullptr;
  uint32_t flags = 0;
};
static_assert(sizeof(CommandDescription) == 56);
static_assert(offsetof(CommandDescription, arguments) == 16);
static_assert(offsetof(CommandDescription, displayCategory) == 24);
static_assert(offsetof(CommandDescription, displayName) == 32);
static_assert(offsetof(CommandDescription, englishName) == 40);
static_assert(offsetof(CommandDescription, flags) == 48);

// The process-wide command table; main thread only. Handlers are not
// retained: whoever adds one removes it before it goes away. (The answer
// kInvalidArgument is declared in qel/plugins.h.)
class ICommandTable : public IUnknown {
 public:
  // 8: kResultFalse when the handler is already registered, kInvalidArgument
  // for null.
  virtual tresult addHandler(ICommandHandler* handler) = 0;
  // 9: kResultFalse when the handler was not registered.
  virtual tresult removeHandler(ICommandHandler* handler) = 0;
  // 10: offers the request to the registered handlers, the most recently
  // added first, until one interprets it; true when one did. Without run the
  // handlers only answer whether they would (the request goes to them
  // check-only, whatever its flags say).
  virtual bool interpretCommand(const CommandMsg& msg, bool run) = 0;
  // 12: lists the command, or replaces the listed command of the same
  // category and name in its place. kInvalidArgument (nothing listed) for a
  // null description or one without category or name.
  virtual tresult registerCommand(const CommandDescription* description) = 0;
  // 13: the number of listed commands.
  virtual int countCommands() const = 0;
  // 14: the listed command at the index in registration order, or null. Its
  // texts are never null and stay valid until the command is registered again.
  virtual const CommandDescription* getCommand(int index) const = 0;

 protected:
  ~ICommandTable() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::ICommandTable* QELGetCommandTable();
