// ScriptErrorReporter: turns the scripting engine's errors and warnings
// into a console line and, on the main thread, an alert box - one box at a
// time: reports that arrive while it is open reach the console only.
#pragma once

#include <cstdint>

#include "app/components/component.h"

namespace QEL {

struct ScriptErrorReport {
  static constexpr int32_t kWarning = 1;
  static constexpr int32_t kError = 2;

  int32_t kind = 0;  // kWarning, kError, anything else neither
  String message;
  String fileName;
  int32_t lineNumber = 0;
};

class IScriptErrorReporter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xF8F3A8BD, 0x85A2, 0x460D, 0x84F8, 0x29B377235479);

  virtual void reportError(const ScriptErrorReport& report) = 0;  // 3
  virtual void noOperation() = 0;                                 // 4: does nothing

 protected:
  ~IScriptErrorReporter() = default;
};

class ScriptErrorReporter : public Component, public IScriptErrorReporter {
  QEL_DECLARE_CLASS(ScriptErrorReporter)
 public:
  ScriptErrorReporter();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }
  Object* clone() const override { return new ScriptErrorReporter(*this); }

  // Any thread; only the main thread shows the box.
  void reportError(const ScriptErrorReport& report) override;
  void noOperation() override {}

  // "Scripting Warning: File: x Line: 3: m", or over several lines.
  static String formatMessage(const ScriptErrorReport& report, bool multiLine);

 protected:
  ~ScriptErrorReporter() override = default;
};

}  // namespace QEL
