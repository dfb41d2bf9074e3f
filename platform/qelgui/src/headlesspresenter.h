// The presenter for tests and machines without a display: it answers
// alerts and dialogs from a script and records every request.
#pragma once

#include <deque>
#include <string>

#include "qel/presenter.h"

namespace QEL {

// Plays the user from queues that are filled beforehand. Scripted answers, file choices and keys
// are used up as requests come in, while the records grow until clear. The object is shared by the
// whole process and its reference counting does nothing, so pointers to it need no release.
class HeadlessPresenter final : public IHeadlessPresenter {
 public:
  static HeadlessPresenter& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int run(const PresenterRequest& request) override;
  void begin(const PresenterRequest& request, IPresenterReply* reply) override;
  bool perform(const PresenterRequest& request) override;
  bool offerCommand(ICommandHandler* handler, const CommandMsg& msg) override;
  // Reports the setting from setMayClose, which is true until changed and again after clear.
  bool mayClose() override { return mayClose_; }
  bool chooseFile(const PresenterRequest& request, char* path, int size) override;

  void addAnswer(int kind, const char* match, int result) override;
  int countRecords() const override { return static_cast<int>(records_.size()); }
  bool getRecord(PresenterRecord& record, int index) const override;
  void clear() override;
  void setDesktopTakesCommands(bool takes) override { desktopTakesCommands_ = takes; }
  void setMayClose(bool may) override { mayClose_ = may; }
  int countOpenWindows() const override { return openWindows_; }
  // Zero means that the script was used up completely; two answers and one file choice left over
  // give 3.
  int countUnusedAnswers() const override {
    return static_cast<int>(answers_.size() + fileChoices_.size() + keyAssignments_.size());
  }
  void addFileChoice(const char* path) override;
  bool addKeyAssignment(const char* command, const char* key) override;

 private:
  struct Answer {
    int kind;
    std::string match;
    // A code from AlertResult or DialogResult, depending on kind.
    int result;
  };
  // A deque, so that the texts of earlier records stay where they are.
  struct Stored {
    int32_t kind;
    int32_t style;
    // Owned copies, which getRecord lends out as plain pointers.
    std::string name;
    std::string title;
    std::string text;
    bool question;
    bool modal;
    int32_t result;
  };

  // Neither category nor name is empty, because addKeyAssignment refuses such a command.
  struct KeyAssignment {
    std::string category;
    std::string name;
    KeyEvent key;
  };

  HeadlessPresenter() = default;
  ~HeadlessPresenter() = default;

  int answer(const PresenterRequest& request);
  void record(const PresenterRequest& request, int result);
  void pressAssignedKeys(const PresenterRequest& request);

  // Searched from the front; the first that fits is removed, wherever it stands.
  std::deque<Answer> answers_;
  std::deque<Stored> records_;
  // A choice without a path cancels.
  std::deque<std::pair<bool, std::string>> fileChoices_;
  std::deque<KeyAssignment> keyAssignments_;
  bool desktopTakesCommands_ = false;
  bool mayClose_ = true;
  // Windows opened less windows closed, and at least zero.
  int openWindows_ = 0;
};

}  // namespace QEL
