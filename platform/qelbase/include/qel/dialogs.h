// Alert boxes, the alert service and the dialog runner of the GUI library
// (qelgui). Alert boxes and dialog runners are made through the plug-in
// manager (the library registers their classes when it is loaded); each
// shows itself through the presenter (qel/presenter.h). Main thread only.
#pragma once

#include "qel/asyncoperation.h"
#include "qel/presenter.h"

namespace QEL {

class IStringObject;
class IUrlBase;
class IView;
struct FileTypeRecord;

constexpr UID kAlertBoxClass = makeUID(0x9BF3ECB5, 0x5BB2, 0x4EB4, 0xAAAC, 0x29AFF46645A5);
constexpr UID kDialogRunnerClass = makeUID(0x1C7E5A92, 0x4D03, 0x4F6B, 0x8A1E, 0x5B3C90D27F64);
constexpr UID kOptionsDialogClass = makeUID(0x06E0C7B4, 0x073E, 0x4187, 0xA530, 0xA0DF8DF60526);
constexpr UID kFileSelectorClass = makeUID(0xACFD316A, 0x371D, 0x4BA2, 0x9B7E, 0x45CEC87A2CBF);

class IAlertBox : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xFC819A81, 0x771F, 0x40BB, 0xB889, 0x8DDFD6B56358);

  // 3: a message of the kind (AlertKind::kInformation ...).
  virtual void setMessage(const IStringObject* text, int kind) = 0;
  // 4: a question of the kind (AlertKind::kYesNo ...).
  virtual void setQuestion(const IStringObject* text, int kind) = 0;
  // 5: the title; without one the alert service's title is shown.
  virtual void setTitle(const IStringObject* title) = 0;
  virtual int getResult() const = 0;  // 6: the last answer, kCancel before one
  // 7: shows the box and answers (AlertResult). A box without text shows
  // nothing and answers kCancel.
  virtual int run() = 0;
  // 8: shows it without blocking: a new operation (one reference) that
  // finishes (kFinished) with the answer as its integer result.
  virtual IAsyncOperationBase* runAsync() = 0;

 protected:
  ~IAlertBox() = default;
};

// Process-wide: the title of alert boxes and the objects that a platform
// integration hands over for alerts.
class IAlertService : public IUnknown {
 public:
  // 3: a message box of the kind, shown at once; answers like IAlertBox::run.
  virtual int showMessage(const IStringObject* text, int kind) = 0;
  virtual int askQuestion(const IStringObject* text, int kind) = 0;  // 4
  virtual void setTitle(const IStringObject* title) = 0;             // 5: retained
  // 6: an object that stands for the platform's alert handling (retained;
  // null lets go of it).
  virtual void setAlertHandler(IUnknown* handler) = 0;
  // 7: registers (flags 1) or removes (flags 0) an observer of alerts.
  virtual void setAlertObserver(IUnknown* observer, int flags) = 0;
  // A new string (one reference): the title in force, empty when none.
  virtual IStringObject* createTitle() const = 0;
  virtual IUnknown* getAlertHandler() const = 0;  // not retained

 protected:
  ~IAlertService() = default;
};

// Runs a form as a dialog.
class IDialogRunner : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2B84F6D0, 0x9E15, 0x4A73, 0xB6C2, 0x0D47A31E58F9);

  // 3: ends the dialog that this runner shows with the result (its buttons
  // call it); false when it shows none.
  virtual bool close(int result) = 0;
  // 5: shows the view as a modal dialog and answers its result
  // (DialogResult, or a button's "result"). style: kept for the presenter;
  // the other two arguments are reserved (pass 0). Null view: kCancel.
  virtual int runDialog(IView* view, int style, int reserved1, int reserved2) = 0;
  // 6: the same without blocking: a new operation (one reference) that
  // finishes with the result as an integer. Null view: a failed operation.
  virtual IAsyncOperationBase* runDialogAsync(IView* view, int style, int reserved1, int reserved2) = 0;

 protected:
  ~IDialogRunner() = default;
};

// One page of the options dialog, as the dialog drives it.
class IOptionPage : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xAD6DF64C, 0x75E5, 0x485E, 0xA805, 0xEA2F41389BC3);

  virtual IStringObject* createPageTitle() const = 0;  // 3: a new string (one reference)
  // 4: a new view (one reference) of the page's form; null when it has none.
  virtual IView* createPageView() = 0;
  virtual bool needsApply() = 0;  // 5: it holds edits that are not in force yet
  virtual bool apply() = 0;       // 6: its edits take effect
  virtual void reset() = 0;       // 7: back to the state in force, edits dropped
  virtual void close() = 0;       // 8: the page is no longer shown

 protected:
  ~IOptionPage() = default;
};

// A list of option pages.
class IOptionPageList : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7C53E0B9, 0x3A4C, 0x4444, 0xAF21, 0x8B4FEB238D28);

  virtual int countPages() const = 0;           // 3
  virtual IOptionPage* getPage(int index) = 0;  // 4: not retained; null for an entry that is no page

 protected:
  ~IOptionPageList() = default;
};

// The options dialog: shows the option lists (the framework's option
// lists, not retained) as one dialog named "Options", opened on the list at
// index (-1: the first). The request carries the lists. Every page of the
// lists (IOptionPageList) is reset before the dialog is shown, so it opens
// on the state in force. When the dialog ends with kOkay every page that
// needs it is applied; otherwise every page is reset again, its edits
// dropped. Either way every page is then closed. Each page is driven once
// however many lists show it.
class IOptionsDialog : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xFBD80A3A, 0x979D, 0x491D, 0xA1EC, 0x0692E9D16D6B);

  // 3: modal; answers the dialog's result (DialogResult).
  virtual int run(IUnknown* const* lists, int count, int index) = 0;

 protected:
  ~IOptionsDialog() = default;
};

// Lets the user choose a file to open or to save.
class IFileSelector : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xABCBBF1B, 0x0A5B, 0x4194, 0x9498, 0x06495EFD7E99);

  static constexpr int kOpen = 0;
  static constexpr int kSave = 2;

  virtual void addFileType(const FileTypeRecord& type) = 0;        // 3: the texts are copied
  virtual void setFileName(const IStringObject* name) = 0;         // 8: the name proposed for saving
  // 9: shows the selector (mode kOpen or kSave, title may be null); true
  // when the user chose a file. The reserved arguments: pass 0.
  virtual bool run(int mode, const IStringObject* title, int reserved1, int reserved2) = 0;
  // 12: sets url (a file Url) to the chosen file; false when none was chosen.
  // index: 0 (one file is chosen at a time).
  virtual bool getChosenFile(IUrlBase& url, int index) const = 0;

 protected:
  ~IFileSelector() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IAlertService* QELGetAlertService();
