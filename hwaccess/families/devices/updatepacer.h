// How the firmware update driver lets time pass: between two looks at its job
// and while it waits for its device to come back.
#pragma once

#include <cstdint>

class UpdatePacer {
public:
  virtual int64_t nowMs() = 0;
  virtual void pause(int32_t milliseconds) = 0;

protected:
  ~UpdatePacer() = default;
};

// The pacer in use. The default one reads the core clock, so a test that
// moves that clock shortens the pauses; a pause never lasts longer than its
// time in real time either, so a clock nobody moves cannot hold it.
UpdatePacer& updatePacer();
// Installs a pacer (null: the default) and answers the one it replaces. The
// caller keeps the pacer alive while it is installed.
UpdatePacer* setUpdatePacer(UpdatePacer* pacer);
