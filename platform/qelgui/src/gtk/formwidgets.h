// A theme's form made into GTK widgets, and its bound views read again when
// the application's values change. Texts from outside (device names,
// versions, the terms) are always set as plain text, never as markup.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qel/base.h"
#include "qel/sharedptr.h"

namespace QEL {

class IView;
class IViewBinding;

class FormWidgets {
 public:
  // What the form's buttons do: end the dialog with a result, or run a
  // command ("category/name").
  struct Actions {
    std::function<void(int result)> endWith;
    std::function<void(const std::string& category, const std::string& name)> runCommand;
    // Set by the form itself: a page's button sets its pages' value, after
    // which the form shows it (unless setting it took the form away).
    std::function<void(const std::string& param, int64_t value)> setValue;
    std::function<void()> refresh;
  };

  // binding: the presenter's slot, read at each use (it may be replaced).
  FormWidgets(IView& form, const SharedPtr<IViewBinding>& binding, Actions actions);

  // The form's content: its views stacked, its buttons in a row below.
  // Owned by GTK once packed into a window.
  GtkWidget* build();
  // Reads every bound text and list again.
  void refresh();
  IView& form() const { return form_; }

 private:
  struct Bound {
    GtkWidget* widget;  // a label, a text view or a list's box
    IView* view;        // not retained: the form holds it
    int kind;
  };
  static constexpr int kLabel = 0;
  static constexpr int kText = 1;
  static constexpr int kList = 2;
  static constexpr int kPages = 3;
  // A view shown only while a value of the controller is set ("showwhen")
  // or clear ("hidewhen"): the device list and the instruction screens.
  struct Shown {
    GtkWidget* widget;
    std::string param;
    bool whenSet;
  };

  GtkWidget* makeView(IView& view, GtkWidget* buttons);
  GtkWidget* makePages(IView& view);
  GtkWidget* makeButton(IView& view, const std::string& setsParam);
  void fillList(GtkWidget* box, IView& view);
  void showPage(GtkWidget* stack, IView& view);
  void applyVisibility();
  bool isSet(const std::string& param) const;
  std::string boundText(IView& view) const;

  IView& form_;
  const SharedPtr<IViewBinding>& binding_;  // the presenter's slot
  std::shared_ptr<Actions> actions_;  // its buttons watch it, so they know when the form is gone
  std::vector<Bound> bound_;
  std::vector<Shown> conditional_;
};

// The text that a binding answers for the controller's value (UTF-8).
std::string readBindingText(IViewBinding* binding, IUnknown* controller, const char* param);
// The title attribute of a view as UTF-8, "" when none.
std::string viewTitle(IView& view);

}  // namespace QEL
