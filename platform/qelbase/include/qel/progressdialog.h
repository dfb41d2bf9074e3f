// The progress dialog of the GUI library (qelgui): made through the plug-in
// manager from kProgressDialogClass; its three interfaces set what it shows
// and run it modally until it is closed. It shows itself through the
// presenter (qel/presenter.h). Main thread only.
#pragma once

#include <cstdint>

#include "qel/base.h"

namespace QEL {

class IStringObject;

constexpr UID kProgressDialogClass = makeUID(0x75BD62FA, 0xE314, 0x49A2, 0x87FF, 0xFA7B03CDBD16);

// A progress value: a fraction of the work (0 to 1), or an indeterminate bar.
struct ProgressValue {
  double value = 0.0;
  int32_t indeterminate = 0;
};

class IProgressDialog : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x9FB64AD1, 0x6465, 0x4A59, 0xAD63, 0x694946D9A704);

  virtual void setTitle(const IStringObject* title) = 0;    // 3
  virtual void setMode(int32_t mode) = 0;                   // 4: the look; 0 a plain bar
  virtual int32_t getMode() const = 0;                      // 5
  virtual IStringObject* createText() const = 0;            // 6: a new string (one reference)
  virtual ProgressValue getProgress() const = 0;            // 7
  virtual void setText(const IStringObject* text) = 0;      // 8
  virtual void setProgress(const ProgressValue& value) = 0;  // 9

 protected:
  ~IProgressDialog() = default;
};

// The line under the dialog's text.
class IProgressDetail : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xDDC015D0, 0x1776, 0x4725, 0x8201, 0x890CD85565CC);

  virtual IStringObject* createDetail() const = 0;      // 3: a new string (one reference)
  virtual void setDetail(const IStringObject* text) = 0;  // 4

 protected:
  ~IProgressDetail() = default;
};

class IModalDialog : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x18E87D5B, 0x0EB5, 0x4F68, 0xAAA7, 0x0D2D1EBB8CCB);

  // 3: shows the dialog and runs the event loop modally (posts keep being
  // delivered) until close() is called or the loop is told to end; answers
  // at once when it was closed before. Answers IGUI::kModalCanceled when the
  // loop ended the run, else 0.
  virtual int32_t runModal() = 0;
  // 4: ends the modal run; before one, the next run answers at once.
  virtual void close() = 0;

 protected:
  ~IModalDialog() = default;
};

}  // namespace QEL
