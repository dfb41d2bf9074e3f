/*
 * Shows help only in help mode: a builder from the plug-in manager is filled by describe, then
 * queried for the IHelpInfo that the help manager shows. Failure at any step gives false.
 */
#include "app/controls/contexthelp.h"

#include "foundation/base/ownedpointers.h"
#include "qel/plugins.h"

namespace QEL {

bool showContextHelp(const std::function<bool(IHelpInfoBuilder&)>& describe) {
  IHelpManager* help = QELGetHelpManager();
  if (help == nullptr || !help->isHelpMode()) {
    return false;
  }
  void* made = nullptr;
  if (QELGetPlugInManager()->createInstance(kHelpInfoClass, IHelpInfoBuilder::iid, &made) != kResultOk ||
      made == nullptr) {
    return false;
  }
  SharedPtr<IHelpInfoBuilder> builder = SharedPtr<IHelpInfoBuilder>::adopt(static_cast<IHelpInfoBuilder*>(made));
  if (!describe(*builder)) {
    return false;
  }
  IHelpInfo* info = nullptr;
  if (queryInterfaceOf(builder.get(), &info) != kResultOk || info == nullptr) {
    return false;
  }
  help->showHelpInfo(info);
  // Gives back the query's reference; the builder's own goes with its SharedPtr.
  info->release();
  return true;
}

}  // namespace QEL
