#include "commandtableentry.h"

#include <utility>

#include "qel/text.h"

namespace QEL {

namespace {

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Retains the new string before releasing the old one, so that handing in
// the string already held never ends it.
void replaceString(IStringObject*& held, IStringObject* replacement) {
  if (replacement != nullptr) {
    replacement->retain();
  }
  if (held != nullptr) {
    held->release();
  }
  held = replacement;
}

}  // namespace

CommandTableEntry::CommandTableEntry(const CommandDescription& source) { assign(source); }

CommandTableEntry::~CommandTableEntry() {
  replaceString(displayCategory_, nullptr);
  replaceString(displayName_, nullptr);
}

void CommandTableEntry::assign(const CommandDescription& source) {
  // The source may be this entry's own description, so every text is copied
  // before any is replaced.
  std::string category = textOrEmpty(source.category);
  std::string name = textOrEmpty(source.name);
  std::string arguments = textOrEmpty(source.arguments);
  std::string englishName = source.englishName != nullptr ? source.englishName : name;
  category_ = std::move(category);
  name_ = std::move(name);
  arguments_ = std::move(arguments);
  englishName_ = std::move(englishName);
  replaceString(displayCategory_, source.displayCategory);
  replaceString(displayName_, source.displayName);
  flags_ = source.flags;
  refreshDescription();
}

void CommandTableEntry::refreshDescription() {
  description_.category = category_.c_str();
  description_.name = name_.c_str();
  description_.arguments = arguments_.c_str();
  description_.displayCategory = displayCategory_;
  description_.displayName = displayName_;
  description_.englishName = englishName_.c_str();
  description_.flags = flags_;
}

}  // namespace QEL
