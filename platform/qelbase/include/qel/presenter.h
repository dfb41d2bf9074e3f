// The presenter seam of the GUI library (qelgui): everything that shows
// something to the user (windows, alerts, dialogs) or leaves the process
// (opening a location, help) goes through the presenter in force. The core
// (event loop, commands, themes, dialog runner, alert boxes) never draws.
//
// The headless presenter is in force until another is set: it answers from
// a script and records every request. Main thread only.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/commands.h"

namespace QEL {

class IView;

// Answers of alert boxes. A question of kind kYesNo answers kYes or kNo,
// the others may answer kCancel; a message answers kOk.
namespace AlertResult {
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr int kCancel = 2;
constexpr int kOk = 3;
}  // namespace AlertResult

// Kinds of alert boxes: messages (with IAlertBox::setMessage) ...
namespace AlertKind {
constexpr int kInformation = 1;  // a plain message
constexpr int kWarning = 2;
constexpr int kError = 3;
// ... and questions (with IAlertBox::setQuestion).
constexpr int kYesNo = 0;
constexpr int kYesNoCancel = 1;
constexpr int kOkCancel = 2;
}  // namespace AlertKind

// Answers of dialogs: a form's button gives its "result" attribute; closing
// the dialog any other way gives kCancel.
namespace DialogResult {
constexpr int kCancel = 0;
constexpr int kOkay = 1;
}  // namespace DialogResult

// What the presenter is asked to do. The texts are UTF-8, borrowed for the
// call; never null ("" when there is none).
struct PresenterRequest {
  static constexpr int32_t kAlert = 1;     // text, title, style = alert kind, question
  static constexpr int32_t kDialog = 2;    // view, name = its name, title, style; the key-mapping
                                           // editor: text = its selected command ("category/name"),
                                           // objects: the editor (IKeyMappingEditor) it shows; the
                                           // options dialog ("Options"): objects: its option lists
                                           // (IOptionPageList where they answer it), style: the
                                           // index of the list it opens on
  static constexpr int32_t kWindow = 3;    // view, name, title: shows a window; the progress dialog
                                           // ("ProgressDialog", no view): text = its detail text
  static constexpr int32_t kCloseWindow = 4;
  static constexpr int32_t kOpenLocation = 5;  // text = the location
  static constexpr int32_t kHelp = 6;          // name = the topic ("" for context help)
  static constexpr int32_t kFileSelector = 7;  // style = mode (0 open, 2 save), title, name = proposed file name,
                                               // text = the file types' extensions, ";"-separated
  static constexpr int32_t kProgress = 8;      // name = the dialog's name, title, text, style = the progress
                                               // in percent, -1 while indeterminate (perform)
  static constexpr int32_t kMenuBar = 9;       // objects: the menu bar of the application's windows, none
                                               // when it is taken away (perform)
  static constexpr int32_t kPresentWindow = 10;  // view, name: brings the shown window to the front (a
                                                 // later start handed its command line over; perform)

  int32_t kind = 0;
  int32_t style = 0;
  const char* name = "";
  const char* title = "";
  const char* text = "";
  IView* view = nullptr;  // not retained
  bool question = false;  // an alert that asks (kind kYesNo ...), not a message
  bool modal = true;
  // The objects the request shows, borrowed for the call (not retained).
  IUnknown* const* objects = nullptr;
  int32_t objectCount = 0;
};

// Told the answer of a request made without blocking.
class IPresenterReply : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x4E3B9A06, 0x7D21, 0x4C58, 0x8F1A, 0x6B02E5D9C437);

  virtual void onReply(int result) = 0;  // 3

 protected:
  ~IPresenterReply() = default;
};

class IPresenter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA5D07C3E, 0x1F84, 0x4B29, 0x9C6E, 0x38E4B1F0D752);

  // 3: shows the alert or dialog and answers when it is closed; a modal run
  // of the event loop keeps delivering posts meanwhile.
  virtual int run(const PresenterRequest& request) = 0;
  // 4: shows it without blocking; reply (retained until then) is told the
  // answer later on the main loop, never during this call.
  virtual void begin(const PresenterRequest& request, IPresenterReply* reply) = 0;
  // 5: windows, locations and help: true when done.
  virtual bool perform(const PresenterRequest& request) = 0;
  // 6: the desktop's part in a command (the system's own quit, for one);
  // true when the desktop carried the command out itself.
  virtual bool offerCommand(ICommandHandler* handler, const CommandMsg& msg) = 0;
  // 7: whether the desktop lets the application end now.
  virtual bool mayClose() = 0;
  // 8: lets the user choose a file (kFileSelector): true with the chosen
  // POSIX path in path (cut to size, terminated), false when cancelled.
  virtual bool chooseFile(const PresenterRequest& request, char* path, int size) = 0;

 protected:
  ~IPresenter() = default;
};

// Makes a presenter's own views. A presenter that shows real windows
// answers for this interface (through queryInterface); the GUI library asks
// the presenter in force first whenever one of its classes is made (text
// views, user-control views, sprites, dialogs ...), and makes its own
// (headless) object when the presenter has none of the class.
class IPresenterViewFactory : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xE7B12640, 0x9C35, 0x4EBE, 0xB4B6, 0xE8827987F06D);

  // 3: a new object of the class (one reference, queried for interfaceId)
  // into obj; kClassNotRegistered when the presenter makes no such class,
  // so the library's own is made instead.
  virtual tresult createView(const UID& classId, const UID& interfaceId, void** obj) = 0;

 protected:
  ~IPresenterViewFactory() = default;
};

// One recorded request of the headless presenter. Texts are the
// presenter's, valid until clear(); result is what it answered (0 for
// perform requests).
struct PresenterRecord {
  int32_t kind = 0;
  int32_t style = 0;
  const char* name = "";
  const char* title = "";
  const char* text = "";
  bool question = false;
  bool modal = true;
  int32_t result = 0;
};

// The presenter for tests and machines without a display.
class IHeadlessPresenter : public IPresenter {
 public:
  static constexpr UID iid = makeUID(0x6F92C4D1, 0x3B07, 0x4A6E, 0xB8D5, 0x19C7E02F4A8B);

  // 10: the next request of the kind (kAlert or kDialog) that the match
  // fits is answered with the result; answers are used once, in the order
  // given. A match fits an alert when its text or title contains it, a
  // dialog when it equals the form's name; null or "" fits every request.
  // Unscripted requests answer: a message kOk, a question kCancel, a dialog
  // DialogResult::kCancel - never a yes.
  virtual void addAnswer(int kind, const char* match, int result) = 0;
  virtual int countRecords() const = 0;                              // 11
  virtual bool getRecord(PresenterRecord& record, int index) const = 0;  // 12: false out of range
  // 13: forgets the records and the unused answers; the desktop answers
  // become the defaults again (offerCommand false, mayClose true).
  virtual void clear() = 0;
  virtual void setDesktopTakesCommands(bool takes) = 0;  // 14: what offerCommand answers
  virtual void setMayClose(bool may) = 0;                // 15: what mayClose answers
  virtual int countOpenWindows() const = 0;              // 16
  virtual int countUnusedAnswers() const = 0;            // 17: answers, file choices and key assignments
  // 18: the next file selector chooses the path; null: the user cancels.
  // Unscripted file selectors are cancelled. Records carry the chosen path
  // as their text.
  virtual void addFileChoice(const char* path) = 0;
  // 19: the next key-mapping editor shown (a dialog that carries an
  // IKeyMappingEditor) gets the key (its text, "Ctrl+Shift+Q") for the
  // command ("category/name") before its answer is given, as a user would
  // press it; assignments are used in the order given, all by the next
  // editor. False, nothing queued, for a key text that names no key or a
  // command without "/".
  virtual bool addKeyAssignment(const char* command, const char* key) = 0;

 protected:
  ~IHeadlessPresenter() = default;
};

}  // namespace QEL

// The presenter in force (the headless one until another is set).
QEL_EXPORT QEL::IPresenter* QELGetPresenter();
// Puts the presenter in force (retained until replaced); null: the headless one.
QEL_EXPORT void QELSetPresenter(QEL::IPresenter* presenter);
QEL_EXPORT QEL::IHeadlessPresenter* QELGetHeadlessPresenter();
