#include "app/parameters/commandparam.h"

#include "app/commands/commandhandler.h"
#include "app/commands/commandmsg.h"
#include "app/parameters/paramobserver.h"
#include "app/parameters/parametervalues.h"

namespace QEL {

QEL_DEFINE_CLASS(CommandParam, Parameter, nullptr);

namespace {
[[maybe_unused]] const bool commandParamRecordSet = [] {
  CommandParam::metaClass.setNamespace("QEL");
  CommandParam::metaClass.setClassUID(CommandParam::classUID);
  return true;
}();
}  // namespace

CommandParam::CommandParam(const CommandParam& other)
    : Parameter(other), ICommandParameter(), category(other.category), commandName(other.commandName) {}

tresult CommandParam::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == ICommandParameter::iid) {
    retain();
    *obj = static_cast<ICommandParameter*>(this);
    return kResultOk;
  }
  return Parameter::queryInterface(interfaceId, obj);
}

void CommandParam::setCommand(const MutableCString& newCategory, const MutableCString& newName) {
  // Copies never borrow, so the texts may go once this returns.
  category = newCategory;
  commandName = newName;
}

bool CommandParam::runCommand(bool checkOnly) {
  CommandMsg msg;
  msg.category = category.str();
  msg.name = commandName.str();
  msg.invoker = static_cast<IScriptObject*>(this);
  msg.flags = checkOnly ? CommandMsg::kCheckOnly : 0;

  ICommandHandler* handler = nullptr;
  if (queryInterfaceOf(controller, &handler) == kResultOk && handler != nullptr) {
    const bool result = handler->interpretCommand(msg);
    handler->release();
    return result;
  }
  ICommandTable* table = QELGetCommandTable();
  // The table's own answer, for a run as for a check: a command that nobody
  // carried out must not be reported as done.
  return table != nullptr && table->interpretCommand(msg, !checkOnly);
}

bool CommandParam::updateEnabled() {
  const bool runnable = runCommand(true);
  enable(runnable);
  return runnable;
}

void CommandParam::notifyController() {
  runCommand(false);
  setValue(getMin(), false);
}

}  // namespace QEL
