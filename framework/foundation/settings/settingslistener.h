// ISettingsListener: hears when a settings document was read from or is
// about to be written to its file.
#pragma once

#include "qel/base.h"

namespace QEL {

class Settings;

class ISettingsListener : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2A24D979, 0x2233, 0x444C, 0x8A37, 0xE10324BC96D1);

  // 3: after the file was loaded, so the listener can take its values.
  virtual void settingsRestored(Settings* settings) = 0;
  // 4: before the file is written, so the listener can store its values.
  virtual void settingsFlushing(Settings* settings) = 0;

 protected:
  ~ISettingsListener() = default;
};

}  // namespace QEL
