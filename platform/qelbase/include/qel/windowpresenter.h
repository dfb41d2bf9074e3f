// The window presenter of the GUI library (qelgui): the forms of the theme
// shown as GTK windows on the desktop, beside the headless presenter
// (qel/presenter.h). It is chosen at start: with a display and without a
// headless script it shows windows, otherwise the headless presenter stays
// in force. GTK's main context is serviced from our event loop, so posts,
// timers, idle tasks and modal runs behave the same with either presenter.
// Main thread only.
//
// Views of a form become widgets by their class: "Label" (its title, or the
// text of the controller's value named by its "param"), "Text" (the same,
// scrollable, for long texts), "Button" (its title; its "result" ends the
// dialog, its "command" runs "category/name" through the command table) and
// "List" (rows read from the binding; each row shows its "columns" under its
// "headings" and a button for its "action", greyed with the text of its
// "actionhint" column as the reason) and "Pages" (its children, each a page,
// of which the value named by its "param" shows one; a page's button with a
// "value" sets it). A view with "showwhen" or "hidewhen" naming a value shows
// only while that value is set or clear. Every widget is named after its
// view, so tests find them; rows are named "<list>.<row>", the headings
// "<list>.header".
#pragma once

#include "qel/base.h"

namespace QEL {

class IWindowStateStore;

// Reaches, for the window presenter, the values of the application that
// forms show: the GUI library knows the controllers only as IUnknown.
// Texts are UTF-8, written into text (cut to size and terminated); the
// answers give the length of the whole text, -1 when there is none.
class IViewBinding : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5C7E21A4, 0x93D8, 0x4B1F, 0x8A60, 0x2E4D97B1C358);

  // 3: the text of the controller's value of the name.
  virtual int getText(IUnknown* controller, const char* param, char* text, int size) = 0;
  // 4: the rows of the controller's list of the name (0 when none).
  virtual int countRows(IUnknown* controller, const char* list) = 0;
  // 5: the text of a row's column.
  virtual int getCell(IUnknown* controller, const char* list, int row, const char* column, char* text,
                      int size) = 0;
  // 6: whether the row's action may be started now.
  virtual bool isActionEnabled(IUnknown* controller, const char* list, int row, const char* action) = 0;
  // 7: starts the row's action (its button was pressed).
  virtual void runAction(IUnknown* controller, const char* list, int row, const char* action) = 0;
  // 8: sets the controller's value of the name (a page's button chose the
  // page to show).
  virtual void setValue(IUnknown* controller, const char* param, int64_t value) = 0;

 protected:
  ~IViewBinding() = default;
};

class IWindowPresenter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xD13A6F58, 0x2B7C, 0x4E94, 0xB1D2, 0x6F08C3A95E17);

  // 3: the binding forms read their values through (retained; null: none,
  // then bound views show nothing).
  virtual void setViewBinding(IViewBinding* binding) = 0;
  // 4: the values of the controller changed: its open windows read their
  // texts and lists again (null: every window).
  virtual void refreshViews(IUnknown* controller) = 0;
  // 5: the top-level GTK window (a GtkWidget*) showing the form or the
  // dialog of the name, null when none is shown. For tests and screenshots.
  virtual void* findWindow(const char* formName) const = 0;
  // 6: writes the layout of each form's window (shown now, or when it was
  // last closed) into the store.
  virtual void storeWindowLayouts(IWindowStateStore& store) = 0;
  // 7: the windows of the forms in the store open with the layout kept
  // there (a position off every screen is left to the desktop).
  virtual void restoreWindowLayouts(IWindowStateStore& store) = 0;

 protected:
  ~IWindowPresenter() = default;
};

}  // namespace QEL

// Chooses the presenter at start: with a display (DISPLAY or
// WAYLAND_DISPLAY), without QEL_HEADLESS_SCRIPT and once GTK could open the
// display, the window presenter is put in force (true); otherwise the
// headless presenter stays (false). Called again it answers the first
// choice.
QEL_EXPORT bool QELChooseWindowPresenter();
// The window presenter once chosen, else null.
QEL_EXPORT QEL::IWindowPresenter* QELGetWindowPresenter();

// Opens a location (a Url: "file:///home/...", "https://...") in the
// desktop's program for it; false, with the reason written into error (cut
// to errorSize and terminated), when nothing took it.
using QELLocationLauncher = bool (*)(const char* uri, char* error, int errorSize);
// Puts a launcher in place of the desktop's default handler (GIO) for the
// locations the window presenter is asked to open; null restores it. Tests
// open nothing this way.
QEL_EXPORT void QELSetLocationLauncher(QELLocationLauncher launcher);
