/*
 * Reads the script file named by an environment variable. Answers and keys go to the headless
 * presenter while the file is read; commands wait in a list until startCommands gives each a timer
 * of its own. loadAnswers therefore has to run before startCommands. A line that cannot be used is
 * reported and skipped, and reading goes on.
 */
#include "headlessscript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qel/commands.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "qel/system.h"

namespace QEL {

namespace HeadlessScript {

namespace {

struct ScriptedCommand {
  int delay = 0;
  std::string category;
  std::string name;
};

// A static inside a function, so the list exists even if the script is read during another file's
// initialization.
std::vector<ScriptedCommand>& commands() {
  static std::vector<ScriptedCommand> list;
  return list;
}

// Takes what is left of the line, inner spaces included. A carriage return at the end, from a file
// with Windows line ends, would otherwise become part of a name and prevent a match.
std::string rest(std::istringstream& line) {
  std::string text;
  std::getline(line >> std::ws, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

void reportSkipped(const std::string& line) {
  QELDebugPrintCString(("headless script: skipped \"" + line + "\"\n").c_str());
}

// Runs its command once, then forgets itself.
class CommandTimer final : public ITimerTask {
 public:
  explicit CommandTimer(ScriptedCommand command) : command_(std::move(command)) {}

  tresult queryInterface(const UID&, void** obj) override {
    if (obj != nullptr) {
      *obj = nullptr;
    }
    return kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void onTimer(int64_t) override {
    // The message borrows its strings from command_, so this object has to live until the command
    // has been interpreted.
    CommandMsg message;
    message.category = command_.category.c_str();
    message.name = command_.name.c_str();
    if (ICommandTable* table = QELGetCommandTable()) {
      table->interpretCommand(message, true);
    }
    // The timer is added as one that does not repeat, so no further call follows.
    delete this;
  }

 private:
  ScriptedCommand command_;
};

}  // namespace

void loadAnswers(IHeadlessPresenter& presenter) {
  const char* path = std::getenv(kVariable);
  if (path == nullptr || path[0] == '\0') {
    return;
  }
  std::ifstream file(path);
  std::string text;
  while (std::getline(file, text)) {
    std::istringstream line(text);
    std::string verb;
    // Blank lines and lines that start with # are passed over without a report.
    if (!(line >> verb) || verb[0] == '#') {
      continue;
    }
    if (verb == "dialog" || verb == "alert") {
      int result = 0;
      std::string match;
      // "dialog 1 Preferences" gives the result 1 and the match "Preferences". "dialog 1" names
      // nothing and is reported, so a script cannot add an answer that fits everything.
      if (!(line >> result) || (match = rest(line)).empty()) {
        reportSkipped(text);
        continue;
      }
      presenter.addAnswer(verb == "dialog" ? PresenterRequest::kDialog : PresenterRequest::kAlert, match.c_str(),
                          result);
    } else if (verb == "key") {
      std::string key;
      std::string command;
      // The key is a single word and comes first, because the command after it may contain spaces.
      if (!(line >> key) || (command = rest(line)).empty() ||
          !presenter.addKeyAssignment(command.c_str(), key.c_str())) {
        reportSkipped(text);
        continue;
      }
    } else if (verb == "command") {
      ScriptedCommand command;
      // "command 500 Edit Select All" gives the delay 500, the category Edit and the name "Select
      // All"; only the name may contain spaces.
      if (!(line >> command.delay >> command.category) || command.delay < 0 ||
          (command.name = rest(line)).empty()) {
        reportSkipped(text);
        continue;
      }
      commands().push_back(std::move(command));
    } else {
      reportSkipped(text);
    }
  }
}

void startCommands() {
  std::vector<ScriptedCommand> pending;
  // Empties the list first, so a second call does not start the same commands again.
  pending.swap(commands());
  for (ScriptedCommand& command : pending) {
    const int delay = command.delay;
    auto* timer = new CommandTimer(std::move(command));
    if (QELGetGUI()->addTimer(timer, delay, false) == 0) {
      // A timer that was not accepted would never run, and so never delete itself.
      delete timer;
    }
  }
}

}  // namespace HeadlessScript

}  // namespace QEL
