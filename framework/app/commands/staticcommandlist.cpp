/*
 * Collects commands in a doubly linked list that keeps the order of adding, then walks it to
 * describe each one to the GUI library's command table. Entries hold bare pointers to the callers'
 * texts, so those must outlive the list, as literals in static tables do. getStringArgument stands
 * apart from the list and reads one argument of a command.
 */
#include "app/commands/staticcommandlist.h"

#include <cstring>
#include <new>

#include "foundation/object/attributelist.h"
#include "foundation/text/localizedstring.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/string.h"
#include "foundation/text/variant.h"

namespace QEL {

namespace {

constexpr const char* kCommandScope = "Command";

}  // namespace

StaticCommandList& StaticCommandList::instance() {
  // Never destroyed before the static initialisers of other files could
  // still add rows: the list is made on first use.
  static StaticCommandList* const list = new StaticCommandList;
  return *list;
}

StaticCommandList::~StaticCommandList() {
  Entry* entry = head;
  while (entry != nullptr) {
    // Read before the delete, because the link lives inside the entry.
    Entry* next = entry->next;
    delete entry;
    entry = next;
  }
  head = tail = nullptr;
}

bool StaticCommandList::addRow(const char* category, const char* name, const char* arguments, uint32_t flags) {
  if (category == nullptr || name == nullptr || name[0] == '\0' || (flags & CommandRowFlags::kNotListed) != 0) {
    return false;
  }
  // The old tail becomes the new entry's previous link. When memory runs out the answer is false
  // and the list stays as it was.
  auto* entry = new (std::nothrow) Entry{category, name, arguments, flags, nullptr, tail};
  if (entry == nullptr) {
    return false;
  }
  if (tail != nullptr) {
    tail->next = entry;
  } else {
    head = entry;
  }
  tail = entry;
  return true;
}

int StaticCommandList::count() const {
  int result = 0;
  for (const Entry* entry = head; entry != nullptr; entry = entry->next) {
    ++result;
  }
  return result;
}

void StaticCommandList::registerAll() const {
  ICommandTable* table = QELGetCommandTable();
  if (table == nullptr) {
    return;
  }
  LocalizedScope scope(kCommandScope);
  for (const Entry* entry = head; entry != nullptr; entry = entry->next) {
    const LocalizedString categoryText(kCommandScope, entry->category);
    const LocalizedString nameText(kCommandScope, entry->name);
    // These two own the text objects that the description merely points to, so they have to stay
    // alive until registerCommand has returned.
    const String displayCategory = categoryText.getText();
    const String displayName = nameText.getText();

    CommandDescription description;
    description.category = entry->category;
    description.name = entry->name;
    description.arguments = entry->arguments != nullptr ? entry->arguments : "";
    description.displayCategory = displayCategory.object();
    description.displayName = displayName.object();
    description.englishName = entry->name;
    description.flags = entry->flags;
    // A command the table refuses is simply not listed.
    table->registerCommand(&description);
  }
}

bool getStringArgument(IAttributeList* arguments, const MutableCString& name, String& out) {
  if (arguments == nullptr) {
    return false;
  }
  Variant value;
  if (!arguments->getAttribute(value, name)) {
    return false;
  }
  // An argument of another type, say the integer 3, still answers true but empties out, which lets
  // a caller tell it from a missing one.
  if (value.valueType() == VariantRecord::kString) {
    out = String(value.string);
  } else {
    out = String();
  }
  return true;
}

}  // namespace QEL
