// The scripting engine's manager as the debug menu drives it. No engine
// ships with this program: one that is installed sets itself here, and
// without one the scripting commands do nothing.
#pragma once

#include "qel/base.h"

namespace QEL {

class IScriptingManager : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5D2A7C14, 0x93E8, 0x4B61, 0xA7F2, 0x0C8E4B19D356);

  virtual void collectGarbage(int full) = 0;  // 12 of the engine's table
  virtual void dumpContext() = 0;             // 14

 protected:
  ~IScriptingManager() = default;
};

// The installed manager (not retained), or null.
IScriptingManager* getScriptingManager();
void setScriptingManager(IScriptingManager* manager);

}  // namespace QEL
