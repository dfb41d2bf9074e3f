/*
 * Stands in for the user where nothing can be shown. run and begin take the first scripted answer
 * that fits, or a default, report it on the debug output and record it; run returns it directly,
 * while begin sends it through the main loop in a PendingReply. perform and chooseFile have no
 * part in the answers but add to the same records. QELGetPresenter hands out the single instance
 * here while no other presenter is set, and that instance reads its script when it is first asked
 * for.
 */
#include "headlesspresenter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qel/refcountedobject.h"
#include "qel/sharedptr.h"
#include "qel/system.h"
#include "headlessscript.h"
#include "keytext.h"
#include "namedmessage.h"

namespace QEL {

namespace {

const char* textOf(const char* text) { return text != nullptr ? text : ""; }

// An alert fits when the match occurs anywhere in its text or title, while a dialog needs its
// exact name: "terms" fits an alert titled "Accept the terms", but not a dialog named
// "termsDialog". An empty match fits every request of the answer's kind, which the caller has
// already compared. Case matters.
bool fits(const std::string& match, const PresenterRequest& request) {
  if (match.empty()) {
    return true;
  }
  if (request.kind == PresenterRequest::kAlert) {
    return std::strstr(textOf(request.text), match.c_str()) != nullptr ||
           std::strstr(textOf(request.title), match.c_str()) != nullptr;
  }
  return match == textOf(request.name);
}

// What nobody scripted: never an answer that agrees to anything.
int defaultAnswer(const PresenterRequest& request) {
  if (request.kind == PresenterRequest::kAlert) {
    // An alert that asks nothing can only be acknowledged, so OK agrees to nothing there.
    return request.question ? AlertResult::kCancel : AlertResult::kOk;
  }
  return DialogResult::kCancel;
}

// Returns null for a result without a name; tellAnswered then prints the number.
const char* answerName(const PresenterRequest& request, int result) {
  if (request.kind == PresenterRequest::kAlert) {
    switch (result) {
      case AlertResult::kYes: return "Yes";
      case AlertResult::kNo: return "No";
      case AlertResult::kCancel: return "Cancel";
      case AlertResult::kOk: return "OK";
      default: return nullptr;
    }
  }
  switch (result) {
    case DialogResult::kCancel: return "Cancel";
    case DialogResult::kOkay: return "OK";
    default: return nullptr;
  }
}

// Without a display nobody sees an alert or a dialog: a run that ends on a
// declined one (the terms, "already running", a missing theme) would end
// without a word. Each is told on the debug output (standard error) with
// the answer it was given.
void tellAnswered(const PresenterRequest& request, int result, bool scripted) {
  // A question titled Update with the text "Restart now?" and no script gives: Headless alert
  // "Update": Restart now? -> Cancel (no scripted answer). Empty or null parts are left out
  // together with their punctuation.
  std::string line = request.kind == PresenterRequest::kAlert ? "Headless alert" : "Headless dialog";
  if (request.kind != PresenterRequest::kAlert && *textOf(request.name) != '\0') {
    line += std::string(" ") + request.name;
  }
  if (*textOf(request.title) != '\0') {
    line += std::string(" \"") + request.title + "\"";
  }
  if (*textOf(request.text) != '\0') {
    line += std::string(": ") + request.text;
  }
  line += " -> ";
  if (const char* name = answerName(request, result)) {
    line += name;
  } else {
    line += std::to_string(result);
  }
  if (scripted) {
    line += " (scripted)\n";
  } else if (request.kind != PresenterRequest::kAlert && *textOf(request.name) != '\0') {
    // Without a display the script is the only way to agree (the terms):
    // the line that would have is named.
    line += std::string(" (no scripted answer; the line \"dialog 1 ") + request.name + "\" in the file that " +
            HeadlessScript::kVariable + " names answers it OK)\n";
  } else {
    line += " (no scripted answer)\n";
  }
  QELDebugPrintCString(line.c_str());
}

// What a progress dialog shows is told the same way, so a run without a
// display still says how far an update came.
void tellProgress(const PresenterRequest& request) {
  std::string line = std::string("Headless progress ") + textOf(request.name);
  if (*textOf(request.title) != '\0') {
    line += std::string(" \"") + request.title + "\"";
  }
  line += std::string(": ") + textOf(request.text);
  // A progress request carries its percentage in style: 40 is written as [40%], and a negative
  // value means that the progress is not known.
  line += request.style < 0 ? " [indeterminate]\n" : " [" + std::to_string(request.style) + "%]\n";
  QELDebugPrintCString(line.c_str());
}

// Carries an answer to its reply on the main loop. It keeps itself alive
// until the signal handler has delivered it.
class PendingReply final : public RefCountedObject<IObserver> {
 public:
  PendingReply(IPresenterReply* reply, int result) : reply_(reply), result_(result) {}

  void notify(ISubject*, IMessage*) override {
    // The reply moves into a local that ends with this if, so it is let go before release can
    // delete the object. A null reply is passed over.
    if (const SharedPtr<IPresenterReply> reply = std::move(reply_)) {
      reply->onReply(result_);
    }
    // Gives back the reference from creation in begin, so no member may be used after this line.
    release();
  }

 private:
  ~PendingReply() override {
    // The signal handler must not keep a pointer to an observer that is gone.
    QELGetSignalHandler()->forgetObserver(this);
  }

  SharedPtr<IPresenterReply> reply_;
  int result_;
};

}  // namespace

HeadlessPresenter& HeadlessPresenter::instance() {
  static HeadlessPresenter* const presenter = [] {
    auto* made = new HeadlessPresenter();
    // The new object is passed along directly, because calling instance() from here would enter
    // the initialization of the static a second time.
    HeadlessScript::loadAnswers(*made);
    return made;
  }();
  return *presenter;
}

tresult HeadlessPresenter::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IPresenter::iid || requested == IHeadlessPresenter::iid) {
    *obj = static_cast<IHeadlessPresenter*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

int HeadlessPresenter::answer(const PresenterRequest& request) {
  // Answers are tried in the order they were added, and each serves once: with two for the same
  // dialog, its third showing gets the default.
  for (auto it = answers_.begin(); it != answers_.end(); ++it) {
    if (it->kind == request.kind && fits(it->match, request)) {
      // Copied first, since erase destroys the answer that the iterator points to.
      const int result = it->result;
      answers_.erase(it);
      tellAnswered(request, result, true);
      return result;
    }
  }
  const int result = defaultAnswer(request);
  tellAnswered(request, result, false);
  return result;
}

void HeadlessPresenter::record(const PresenterRequest& request, int result) {
  // The texts are copied, so the caller's strings need not outlive the request. Null texts are
  // stored as empty ones.
  records_.push_back(Stored{request.kind, request.style, textOf(request.name), textOf(request.title),
                            textOf(request.text), request.question, request.modal, result});
}

// A key-mapping editor shown gets the scripted keys, as if the user had
// pressed them in it, before the dialog is answered.
void HeadlessPresenter::pressAssignedKeys(const PresenterRequest& request) {
  // Without a dialog that holds objects the assignments stay queued for a later one.
  if (request.kind != PresenterRequest::kDialog || keyAssignments_.empty() || request.objects == nullptr) {
    return;
  }
  for (int i = 0; i < request.objectCount; ++i) {
    const SharedPtr<IKeyMappingEditor> editor = queryShared<IKeyMappingEditor>(request.objects[i]);
    if (editor == nullptr) {
      continue;
    }
    std::deque<KeyAssignment> assignments;
    // The first editor found takes the whole queue. Emptying the member before the editor is
    // called also means that each assignment is pressed only once, even if the editor's code leads
    // back here.
    assignments.swap(keyAssignments_);
    for (const KeyAssignment& assignment : assignments) {
      CommandDescription command;
      // The command borrows these strings from the assignment, which stays alive for this pass of
      // the loop.
      command.category = assignment.category.c_str();
      command.name = assignment.name.c_str();
      editor->selectCommand(command);
      const bool taken = editor->setKeyOfSelection(assignment.key);
      const std::string line = "Headless key " + formatKeyText(assignment.key) + " for " + assignment.category + "/" +
                               assignment.name + (taken ? "\n" : " -> no such command\n");
      QELDebugPrintCString(line.c_str());
    }
    return;
  }
}

int HeadlessPresenter::run(const PresenterRequest& request) {
  pressAssignedKeys(request);
  const int result = answer(request);
  PresenterRequest modal = request;
  // The record tells how the request was made: run stores it as modal and begin as modeless,
  // whatever the caller had set.
  modal.modal = true;
  record(modal, result);
  return result;
}

void HeadlessPresenter::begin(const PresenterRequest& request, IPresenterReply* reply) {
  // Scripted keys are pressed only in run; a dialog begun here leaves them queued.
  const int result = answer(request);
  PresenterRequest modeless = request;
  modeless.modal = false;
  record(modeless, result);
  // Told on the loop, never inside this call: callers set up what the reply
  // needs after asking.
  auto* pending = new PendingReply(reply, result);
  QELGetSignalHandler()->post(pending, NamedMessage::create("presenterReply"), 0);
}

bool HeadlessPresenter::perform(const PresenterRequest& request) {
  switch (request.kind) {
    case PresenterRequest::kWindow:
      ++openWindows_;
      break;
    case PresenterRequest::kCloseWindow:
      // The count stays at zero when a close comes without an open window, but the close is still
      // recorded.
      if (openWindows_ > 0) {
        --openWindows_;
      }
      break;
    case PresenterRequest::kOpenLocation:
    case PresenterRequest::kHelp:
    case PresenterRequest::kMenuBar:
    case PresenterRequest::kPresentWindow:
      break;
    case PresenterRequest::kProgress:
      tellProgress(request);
      break;
    default:
      // Alerts, dialogs and file selectors are among the kinds refused here, and a refused request
      // leaves no record.
      return false;
  }
  record(request, 0);
  return true;
}

bool HeadlessPresenter::offerCommand(ICommandHandler* /*handler*/, const CommandMsg& /*msg*/) {
  return desktopTakesCommands_;
}

bool HeadlessPresenter::chooseFile(const PresenterRequest& request, char* path, int size) {
  bool chosen = false;
  std::string choice;
  // Choices are used in the order they were added. With none left the request counts as cancelled.
  if (!fileChoices_.empty()) {
    chosen = fileChoices_.front().first;
    choice = fileChoices_.front().second;
    fileChoices_.pop_front();
  }
  PresenterRequest recorded = request;
  recorded.kind = PresenterRequest::kFileSelector;
  // The chosen path is recorded as the text. The pointer is only needed until record has copied
  // it.
  recorded.text = choice.c_str();
  recorded.modal = true;
  record(recorded, chosen ? 1 : 0);
  // By now the choice is used up and recorded, even if the caller gave no buffer for the path.
  if (!chosen || path == nullptr || size <= 0) {
    return false;
  }
  // A path that is too long is cut and still terminated: with a size of 8, "/tmp/a.txt" becomes
  // "/tmp/a.".
  std::snprintf(path, static_cast<size_t>(size), "%s", choice.c_str());
  return true;
}

void HeadlessPresenter::addFileChoice(const char* path) {
  // The flag keeps a null path, which cancels, apart from an empty one, which counts as chosen.
  fileChoices_.emplace_back(path != nullptr, path != nullptr ? path : "");
}

bool HeadlessPresenter::addKeyAssignment(const char* command, const char* key) {
  const std::string text = textOf(command);
  const size_t slash = text.find('/');
  KeyAssignment assignment;
  // "Edit/Undo" splits into the category Edit and the name Undo. The first slash decides, so
  // "File/Export/Audio" has the name "Export/Audio". "Edit", "/Undo" and "Edit/" are refused, as
  // is a key that cannot be parsed, and nothing is queued then.
  if (slash == std::string::npos || slash == 0 || slash + 1 == text.size() ||
      !parseKeyText(assignment.key, textOf(key))) {
    return false;
  }
  assignment.category = text.substr(0, slash);
  assignment.name = text.substr(slash + 1);
  keyAssignments_.push_back(std::move(assignment));
  return true;
}

void HeadlessPresenter::addAnswer(int kind, const char* match, int result) {
  answers_.push_back(Answer{kind, textOf(match), result});
}

bool HeadlessPresenter::getRecord(PresenterRecord& out, int index) const {
  // The negative check has to come first, as the cast would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= records_.size()) {
    return false;
  }
  const Stored& stored = records_[static_cast<size_t>(index)];
  out.kind = stored.kind;
  out.style = stored.style;
  // The pointers lead into the stored record and stay valid until clear, since later records do
  // not move earlier ones.
  out.name = stored.name.c_str();
  out.title = stored.title.c_str();
  out.text = stored.text.c_str();
  out.question = stored.question;
  out.modal = stored.modal;
  out.result = stored.result;
  return true;
}

// Returns to the state before any script, including answers that were read from the script file.
// Texts handed out by getRecord become invalid.
void HeadlessPresenter::clear() {
  answers_.clear();
  fileChoices_.clear();
  keyAssignments_.clear();
  records_.clear();
  desktopTakesCommands_ = false;
  mayClose_ = true;
  openWindows_ = 0;
}

}  // namespace QEL

namespace {

// A static inside a function, so it is ready even when another file's initialization asks for the
// presenter.
QEL::IPresenter*& presenterInForce() {
  static QEL::IPresenter* presenter = nullptr;
  return presenter;
}

}  // namespace

QEL_EXPORT QEL::IPresenter* QELGetPresenter() {
  QEL::IPresenter* presenter = presenterInForce();
  // No reference is added for the caller.
  return presenter != nullptr ? presenter : &QEL::HeadlessPresenter::instance();
}

QEL_EXPORT void QELSetPresenter(QEL::IPresenter* presenter) {
  // The new presenter is retained before the old one is released, so setting the one already in
  // force does not destroy it. Null goes back to the headless presenter.
  if (presenter != nullptr) {
    presenter->retain();
  }
  if (presenterInForce() != nullptr) {
    presenterInForce()->release();
  }
  presenterInForce() = presenter;
}

QEL_EXPORT QEL::IHeadlessPresenter* QELGetHeadlessPresenter() { return &QEL::HeadlessPresenter::instance(); }
