// A theme's form made into GTK widgets, and its bound views read again when
// the application's values change. Texts from outside (device names,
// versions, the terms) are always set as plain text, never as markup.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qel/base.h"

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
  };

  // binding: the presenter's slot, read at each use (it may be replaced).
  FormWidgets(IView& form, IViewBinding* const& binding, Actions actions);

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

  GtkWidget* makeView(IView& view, GtkWidget* buttons);
  void fillList(GtkWidget* box, IView& view);
  std::string boundText(IView& view) const;

  IView& form_;
  IViewBinding* const& binding_;  // the presenter's slot; it holds the binding
  std::shared_ptr<Actions> actions_;  // its buttons watch it, so they know when the form is gone
  std::vector<Bound> bound_;
};

// The text that a binding answers for the controller's value (UTF-8).
std::string readBindingText(IViewBinding* binding, IUnknown* controller, const char* param);
// The title attribute of a view as UTF-8, "" when none.
std::string viewTitle(IView& view);

}  // namespace QEL
