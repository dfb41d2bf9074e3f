// DebugMenuComponent: the component named "DebugMenu" that answers the
// commands of category "Debug": memory and scripting diagnostics, saving
// the settings at once, and stopping the process.
#pragma once

#include "app/commands/commandtable.h"
#include "app/components/component.h"

namespace QEL {

class DebugMenuComponent : public Component {
  QEL_DECLARE_CLASS(DebugMenuComponent)
 public:
  static constexpr const char* kCategory = "Debug";

  DebugMenuComponent();

  Object* clone() const override { return new DebugMenuComponent(*this); }

  // "Debug", or whatever the children take.
  bool checkCommandCategory(const CommandMsg& msg) override;
  // The table first; a name it does not know goes to the children.
  bool interpretCommand(const CommandMsg& msg) override;

  // The handlers of the table; each answers a check-only request with true.
  bool stop(const CommandMsg& msg);
  bool accept(const CommandMsg& msg);
  bool diagnostics(const CommandMsg& msg);
  bool saveSettings(const CommandMsg& msg);

  static const CommandTableRow<DebugMenuComponent>* getCommandTable();

 protected:
  ~DebugMenuComponent() override = default;
};

// Reports a damaged heap through the debug output ("Heap check failed!")
// and breaks into a debugger only when one is attached; otherwise the
// program goes on.
void reportFailedHeapCheck();
// The memory-file listing of "Dump Memory Files".
void printMemoryFiles();

}  // namespace QEL
