/*
 * Flattens the start arguments into a list of variants once, in the constructor; the message calls
 * then read only that list. The message owns its string objects and releases them in the
 * destructor.
 */
#include "argumentsmessage.h"

#include "filesystempaths.h"
#include "qel/instance.h"
#include "qel/system.h"
#include "qel/text.h"

namespace QEL {

ArgumentsMessage* ArgumentsMessage::create(const InstanceArguments& arguments) {
  return new ArgumentsMessage(arguments);
}

ArgumentsMessage::ArgumentsMessage(const InstanceArguments& arguments) {
  VariantRecord mode;
  mode.type = VariantRecord::kInt;
  mode.intValue = arguments.mode;
  values_.push_back(mode);
  for (const std::string& argument : arguments.arguments) {
    VariantRecord text;
    text.string = FileSystemPaths::newStringObject(argument);
    // A null string object becomes an empty variant rather than being skipped, so argument n keeps
    // index n + 1.
    text.type = text.string != nullptr ? uint16_t(VariantRecord::kString | VariantRecord::kShared)
                                       : uint16_t(VariantRecord::kEmpty);
    values_.push_back(text);
  }
}

ArgumentsMessage::~ArgumentsMessage() {
  for (VariantRecord& value : values_) {
    // Index 0 holds the integer mode, so the type is checked before the string is touched.
    if (value.valueType() == VariantRecord::kString && value.string != nullptr) {
      value.string->release();
    }
  }
}

const char* ArgumentsMessage::getID() const {
  return kInstanceArgumentsMessage;
}

int ArgumentsMessage::getArgCount() const {
  return int(values_.size());
}

const VariantRecord& ArgumentsMessage::getArg(int index) const {
  static const VariantRecord empty;
  return index >= 0 && index < int(values_.size()) ? values_[size_t(index)] : empty;
}

}  // namespace QEL
