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
class IByteStream;
class IUrlBase;
struct FileTypeRecord;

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

// One key stroke. A key is named by its virtual key (kKey... below) or, for
// a key that writes a character, by that character (upper case for
// letters) with virtualKey 0; character -1 means none.
struct KeyEvent {
  static constexpr int32_t kKeyDown = 1;

  static constexpr uint32_t kShift = 1u << 0;
  static constexpr uint32_t kControl = 1u << 1;
  static constexpr uint32_t kAlt = 1u << 2;
  static constexpr uint32_t kMeta = 1u << 3;

  // Virtual keys; kF1 + n is F(n+1) up to F24.
  static constexpr int32_t kEnter = 1, kEscape = 2, kTab = 3, kBackspace = 4, kDelete = 5, kInsert = 6,
                           kHome = 7, kEnd = 8, kPageUp = 9, kPageDown = 10, kLeft = 11, kRight = 12,
                           kUp = 13, kDown = 14, kSpace = 15, kF1 = 100;

  int32_t type = kKeyDown;
  int32_t virtualKey = 0;
  int32_t character = -1;
  uint32_t modifiers = 0;

  friend bool operator==(const KeyEvent& a, const KeyEvent& b) {
    return a.virtualKey == b.virtualKey && a.character == b.character && a.modifiers == b.modifiers;
  }
};
static_assert(sizeof(KeyEvent) == 16);

// Command files (descriptions and key mappings, and the schemes that hold
// only key mappings) are XML:
//
//   <Commands name="Default">
//     <Category name="File" title="File">
//       <Command name="Quit" title="Quit" arguments="" flags="0">
//         <Key>Ctrl+Q</Key>
//       </Command>
//     </Category>
//   </Commands>
//
// "title" (display texts) and "arguments" are optional. A key's text is
// modifiers joined with "+" ("Ctrl", "Shift", "Alt", "Meta") and the key: a
// character ("Q", "1", ",") or a name ("F5", "Enter", "Escape", "Tab",
// "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
// "Left", "Right", "Up", "Down", "Space"); names and modifiers are read
// without regard to case. The user's saved mapping is a file of the same
// form holding every command with its keys.

// The process-wide command table; main thread only. Handlers are not
// retained: whoever adds one removes it before it goes away. (The answer
// kInvalidArgument is declared in qel/plugins.h.)
class ICommandTable : public IUnknown {
 public:
  // Flags of loadCommands.
  // The file's key mappings replace every mapping in force, and the file's
  // name (its "name" attribute, else its file name without extension)
  // becomes the scheme in force. Without it the file's keys are added.
  static constexpr int kApplyScheme = 1;

  // 3: reads the file (through the file system): lists every command it
  // describes that is not listed yet, and takes its key mappings as the
  // flags say. kResultFailed, with nothing changed, when the file cannot be
  // read or is not a well-formed command file (a key text that cannot be
  // read is skipped, not an error).
  virtual tresult loadCommands(const IUrlBase& location, int flags) = 0;
  // 4: the same from a stream; name stands for the file name.
  virtual tresult loadCommandsFromStream(IByteStream& stream, const char* name, int flags) = 0;
  // 5: writes every listed command with its key mappings to the file (made
  // or replaced whole); false when it cannot be written.
  virtual bool saveKeyMapping(const IUrlBase& location) = 0;
  // 6: a new string (one reference): the name of the scheme in force, empty
  // before one was applied. flags: none defined; pass 0.
  virtual IStringObject* createSchemeName(int flags) = 0;
  // 7: the file type of command and mapping files ("xml").
  virtual const FileTypeRecord* getKeyMappingFileType() const = 0;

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

  // 15: maps the key to the command (listed or not), after the keys it has;
  // a key mapped to another command is taken from it. kInvalidArgument for
  // missing texts or a key without character and virtual key.
  virtual tresult addKey(const char* category, const char* name, const KeyEvent& key) = 0;
  // 16: removes every key of the command; kResultFalse when it had none.
  virtual tresult removeKeys(const char* category, const char* name) = 0;
  // 17: the number of keys of the command.
  virtual int countKeys(const char* category, const char* name) const = 0;
  // 18: false, key unchanged, when the command has no key at the index.
  virtual bool getKey(KeyEvent& key, const char* category, const char* name, int index) const = 0;
  // 19: the command that the key is mapped to: true with category and name
  // (valid until the mappings change), false when none.
  virtual bool findKey(const KeyEvent& key, const char** category, const char** name) const = 0;
  // 20: runs the command that the key is mapped to through the handlers
  // (interpretCommand with run); false when no command has the key or no
  // handler carried it out.
  virtual bool interpretKey(const KeyEvent& key) = 0;

 protected:
  ~ICommandTable() = default;
};

// The text forms of keys.
class IGUIHelper : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x8D2F4B61, 0x1A7C, 0x4E39, 0xB0D5, 0x6C94E1F3A728);

  // 5: reads a key text (above); false, key unchanged, when it is not one.
  virtual bool keyEventFromText(KeyEvent& key, const char* text) = 0;
  // 6: replaces the text's content with the key's text ("Ctrl+Shift+Q");
  // flags: bit 0 writes the modifiers, without it only the key.
  virtual bool keyEventToText(const KeyEvent& key, IStringObject* text, int flags) = 0;

 protected:
  ~IGUIHelper() = default;
};

// The key-mapping editor: a copy of the command table's commands and keys
// that the user edits and then commits. Made through the plug-in manager.
constexpr UID kKeyMappingEditorClass = makeUID(0x211BB2F0, 0xAD36, 0x44A8, 0x9FF1, 0x42F22E06BCCB);

class ICommandKeyList : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x392041B2, 0x3F81, 0x43C7, 0xB8F7, 0x799ACB36D1BA);

  virtual int countKeys() const = 0;                            // 3
  virtual bool getKey(KeyEvent& key, int index) const = 0;      // 4: false out of range

 protected:
  ~ICommandKeyList() = default;
};

class ICommandItem : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2286C052, 0x8EDF, 0x44A2, 0x9D16, 0xB61940A51524);

  // 3: fills the description; its texts are the item's, valid while it lives.
  virtual void getDescription(CommandDescription& description) const = 0;
  virtual ICommandKeyList* getKeys() = 0;  // 4: not retained

 protected:
  ~ICommandItem() = default;
};

class ICommandCategory : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA03104B4, 0x0A4A, 0x4E91, 0x8B17, 0x725FDA24D6A8);

  virtual IStringObject* getName() const = 0;         // 3: the display text; not retained
  virtual int countCommands() const = 0;              // 4
  virtual ICommandItem* getCommand(int index) = 0;    // 5: null out of range; not retained

 protected:
  ~ICommandCategory() = default;
};

// Categories in the order the table first lists them, each with its
// commands in table order.
class ICommandCollection : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xCEC32585, 0x7E3F, 0x44A2, 0xBD59, 0xD1D8CCB2587D);

  virtual int countCategories() const = 0;                // 3
  virtual ICommandCategory* getCategory(int index) = 0;  // 4: null out of range; not retained

 protected:
  ~ICommandCollection() = default;
};

class IKeyMappingEditor : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xDAE093AE, 0xBA4E, 0x435B, 0xA1B6, 0xA38E926442F8);

  // 3: shows the editor on its own as a modal dialog (through the
  // presenter); 0 when the user confirmed, and the edits are then committed.
  virtual tresult run() = 0;
  // 4: the command to show selected (category and name are read).
  virtual void selectCommand(const CommandDescription& command) = 0;
  virtual void commit() = 0;                               // 5: the edits go to the command table
  virtual bool loadMapping(const IUrlBase& location) = 0;  // 6: replaces the edited keys by the file's
  virtual bool exportMapping(const IUrlBase& location) = 0;  // 7: writes the edited mapping
  // 8: the edited commands; not retained. Its categories and items are
  // made anew by every edit (loadMapping, setKeyOfSelection): hold one
  // across an edit only with a reference of your own.
  virtual ICommandCollection* getCommands() = 0;

  // Editing: the key replaces the keys of the selected command (false when
  // none is selected). Observers of the editor (ISubject) are told "changed".
  virtual bool setKeyOfSelection(const KeyEvent& key) = 0;

 protected:
  ~IKeyMappingEditor() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::ICommandTable* QELGetCommandTable();
QEL_EXPORT QEL::IGUIHelper* QELGetGUIHelper();
