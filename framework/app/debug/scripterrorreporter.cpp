/*
 * Formats a script report and delivers it to the logger first, then possibly to an alert box.
 * formatMessage() builds both texts, on one line for the logger and on several for the box. The
 * atomic flag is shared by all reporters in the process, and reportError() holds it set while the
 * box runs.
 */
#include "app/debug/scripterrorreporter.h"

#include <atomic>

#include "app/components/alertbox.h"
#include "qel/logger.h"
#include "qel/system.h"

namespace QEL {

namespace {

// Set while a report box is open.
std::atomic<bool> boxShown{false};

// The console's level: 3 information, 2 warning, 1 error.
int levelOf(int32_t kind) {
  if (kind == 0) {
    return 3;
  }
  return kind == ScriptErrorReport::kWarning ? 2 : 1;
}

}  // namespace

QEL_DEFINE_CLASS(ScriptErrorReporter, Component, nullptr);

ScriptErrorReporter::ScriptErrorReporter() : Component(String("ScriptErrorReporter")) {}

tresult ScriptErrorReporter::queryInterface(const UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IScriptErrorReporter::iid) {
    retain();
    *obj = static_cast<IScriptErrorReporter*>(this);
    return kResultOk;
  }
  return Component::queryInterface(interfaceId, obj);
}

String ScriptErrorReporter::formatMessage(const ScriptErrorReport& report, bool multiLine) {
  const String lineBreak(multiLine ? "\n" : " ");
  // For a kind that is neither warning nor error, this gap directly follows "Scripting ", giving
  // "Scripting : File: ...".
  const String gap(multiLine ? "\n\n" : ": ");
  String text("Scripting ");
  if (report.kind == ScriptErrorReport::kWarning) {
    text.append(String("Warning"));
  } else if (report.kind == ScriptErrorReport::kError) {
    text.append(String("Error"));
  }
  text.append(gap).append(String("File: ")).append(report.fileName).append(lineBreak);
  text.append(String("Line: ")).appendIntValue(report.lineNumber).append(gap).append(report.message);
  return text;
}

void ScriptErrorReporter::reportError(const ScriptErrorReport& report) {
  // Read before the flag is set below. A report made from inside the running box finds the flag
  // set and is only logged.
  const bool interactive = QELGetThreadSelfID() == QELGetMainThread() && !boxShown.load();

  if (ILogger* console = QELGetLogger()) {
    const String line = formatMessage(report, false);
    LogEventRecord event;
    event.level = static_cast<uint8_t>(levelOf(report.kind));
    // Severity runs opposite to level: information 0, warning 1, error 2.
    event.severity = 3 - event.level;
    event.message = line.object();
    console->log(event);
  }

  if (interactive) {
    const bool before = boxShown.exchange(true);
    if (IAlertBox* box = createAlertBox()) {
      box->setMessage(formatMessage(report, true).object(), AlertKind::kWarning);
      box->run();
      box->release();
    }
    // Only a call that found the flag clear gets here, so this clears it again and the next report
    // can open a box.
    boxShown.store(before);
  }
}

}  // namespace QEL
