/*
 * Turns a form's child views into GTK widgets and keeps those that show controller values up to
 * date. build takes the children through makeView, which reads their texts through the binding and
 * records in bound_ the widgets to read again; refresh walks that list later. Button clicks go
 * through a shared Actions record that the signal handlers only watch, so they notice when the
 * form has gone. The form and its views are used by reference, so they must stay alive while the
 * widgets can be refreshed.
 */
#include "gtk/formwidgets.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "guitext.h"
#include "qel/theme.h"
#include "qel/variantrecord.h"
#include "qel/windowpresenter.h"

namespace QEL {

namespace {

// An absent property becomes an empty string, since a std::string cannot be built from null.
std::string propertyOf(IView& view, const char* name) {
  const char* value = view.getProperty(name);
  return value != nullptr ? value : "";
}

// Drops empty parts and keeps spaces, so "a,, b" gives "a" and " b". An empty heading therefore
// cannot hold a column's place.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ',')) {
    if (!part.empty()) {
      parts.push_back(part);
    }
  }
  return parts;
}

// GTK takes UTF-8 only: a text view refuses anything else and stays empty.
// Bytes that are no UTF-8 show as replacement marks, the rest as it stands.
std::string shownAsText(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return text;
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string shown = valid != nullptr ? valid : "";
  g_free(valid);
  return shown;
}

// Reads a text of unknown length. The function's answer is taken as the full length without the
// terminator, or as a failure when negative. If the text did not fit, the buffer grows and the
// read is repeated: an answer of 300 to the first 256 bytes leads to a second read with 301. The
// text may have grown in between, so four attempts are made before giving up with an empty string.
std::string readAnswer(const std::function<int(char*, int)>& read) {
  std::string text(256, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int length = read(text.data(), static_cast<int>(text.size()));
    if (length < 0) {
      return {};
    }
    // Equal is not enough: a length of 256 in 256 bytes leaves no room for the terminator.
    if (static_cast<size_t>(length) < text.size()) {
      text.resize(static_cast<size_t>(length));
      return shownAsText(std::move(text));
    }
    text.assign(static_cast<size_t>(length) + 1, '\0');
  }
  return {};
}

// What a button of a form does, kept with its signal handler. The form's
// actions are watched, not held: a command may close the button's own window.
struct ButtonAction {
  std::weak_ptr<FormWidgets::Actions> actions;
  // Tells a button whose result is 0 from one that has no result at all.
  bool hasResult;
  int result;
  std::string category;
  std::string name;
  std::string setsParam;  // a page's button: the value it sets, else ""
  int64_t value = 0;
};

// The order is fixed: set the page's value and refresh, run the command, then end the form with
// the result. Each step locks the actions anew and copies the function out before calling it, so
// no lock is held during the call, and a form destroyed by one step turns the later ones into
// nothing.
void onButtonClicked(GtkButton*, gpointer data) {
  // Works on a copy, so that nothing below depends on the button or its handler data after a
  // window has closed.
  const ButtonAction action = *static_cast<ButtonAction*>(data);
  if (!action.setsParam.empty()) {
    std::function<void(const std::string&, int64_t)> set;
    if (const auto actions = action.actions.lock()) {
      set = actions->setValue;
    }
    if (set) {
      set(action.setsParam, action.value);
    }
    // Asked again: the controller may have answered the value by closing the window.
    std::function<void()> show;
    if (const auto actions = action.actions.lock()) {
      show = actions->refresh;
    }
    if (show) {
      show();
    }
  }
  // Empty when the button has no command, or one without a category before a slash.
  if (!action.category.empty()) {
    std::function<void(const std::string&, const std::string&)> run;
    if (const auto actions = action.actions.lock()) {
      run = actions->runCommand;
    }
    if (run) {
      run(action.category, action.name);
    }
  }
  // The form the command closed has nobody left to answer.
  if (action.hasResult) {
    std::function<void(int)> endWith;
    if (const auto actions = action.actions.lock()) {
      endWith = actions->endWith;
    }
    if (endWith) {
      endWith(action.result);
    }
  }
}

struct RowAction {
  // Points at the form object's own member and holds no reference, so that object must outlive the
  // rows that can be clicked.
  const SharedPtr<IViewBinding>* binding;
  IUnknown* controller;
  std::string list;
  // The position at the time the list was filled; if the controller's rows change, the list must
  // be filled again for the numbers to match.
  int row;
  std::string action;
};

void onRowClicked(GtkButton*, gpointer data) {
  // Copied first: the action may read the list again, which replaces this row.
  const RowAction action = *static_cast<RowAction*>(data);
  if (*action.binding != nullptr) {
    (*action.binding)->runAction(action.controller, action.list.c_str(), action.row, action.action.c_str());
  }
}

// The destroy notifier of a signal connection: GLib calls it when it lets go of the handler, such
// as after the button is destroyed, so nothing else may delete the data. T must be the type that
// was allocated, because the pointer arrives untyped.
template <class T>
void freeData(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

// The text is set without markup, so characters such as & and < show as they are. Lines wrap here;
// fillList turns that off again for its cells.
GtkWidget* plainLabel(const std::string& text, const char* name) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_widget_set_name(label, name);
  return label;
}

}  // namespace

// A missing binding, a missing parameter, a failed read and an empty text all give an empty
// string, so callers cannot tell them apart.
std::string readBindingText(IViewBinding* binding, IUnknown* controller, const char* param) {
  if (binding == nullptr || param == nullptr) {
    return {};
  }
  return readAnswer([&](char* text, int size) { return binding->getText(controller, param, text, size); });
}

std::string viewTitle(IView& view) {
  VariantRecord value;
  // The type is checked before the string is touched, since the record can hold other kinds of
  // value.
  if (!view.getAttribute(value, IView::kTitle) || value.valueType() != VariantRecord::kString) {
    return {};
  }
  // The attribute's string is the caller's reference.
  const auto title = SharedPtr<IStringObject>::adopt(value.string);
  return toUtf8(title.get());
}

// setValue and refresh replace whatever the caller passed in, while runCommand and endWith stay
// the caller's. Both new functions capture this, which is why the signal handlers keep only a weak
// pointer: a strong one would let a click reach a destroyed object.
FormWidgets::FormWidgets(IView& form, const SharedPtr<IViewBinding>& binding, Actions actions)
    : form_(form), binding_(binding), actions_(std::make_shared<Actions>(std::move(actions))) {
  actions_->setValue = [this](const std::string& param, int64_t value) {
    if (binding_ != nullptr) {
      binding_->setValue(form_.getController(), param.c_str(), value);
    }
  };
  actions_->refresh = [this] { refresh(); };
}

// The button row is made first because makeView puts Button views into it wherever they stand
// among the children, and it is packed last so that it ends up at the bottom.
GtkWidget* FormWidgets::build() {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  gtk_widget_set_name(buttons, "buttons");
  for (int i = 0; i < form_.countChildren(); ++i) {
    IView* view = form_.getChild(i);
    if (view == nullptr) {
      continue;
    }
    // Null means that a button went into the row or that there was nothing to show. The showwhen
    // and hidewhen properties are not read in either case.
    if (GtkWidget* widget = makeView(*view, buttons)) {
      // These classes take up the spare height of an enlarged window; the others keep their
      // natural height.
      const bool grows = std::strcmp(view->getClassName(), "Text") == 0 ||
                         std::strcmp(view->getClassName(), "List") == 0 ||
                         std::strcmp(view->getClassName(), "Pages") == 0;
      gtk_box_pack_start(GTK_BOX(content), widget, grows, grows, 0);
      for (const auto& [property, whenSet] : {std::pair{"showwhen", true}, std::pair{"hidewhen", false}}) {
        if (const char* param = view->getProperty(property)) {
          // Its own choice of what shows, not the window's show-all.
          gtk_widget_show_all(widget);
          gtk_widget_set_no_show_all(widget, TRUE);
          conditional_.push_back(Shown{widget, param, whenSet});
        }
      }
    }
  }
  applyVisibility();
  // The row is kept only if a button went into it. The list is a copy that has to be freed, while
  // the widgets in it still belong to the container.
  GList* children = gtk_container_get_children(GTK_CONTAINER(buttons));
  if (children != nullptr) {
    gtk_box_pack_end(GTK_BOX(content), buttons, FALSE, FALSE, 0);
  } else {
    gtk_widget_destroy(buttons);
  }
  g_list_free(children);
  return content;
}

// A view without a param gives an empty text, because readBindingText turns null away.
std::string FormWidgets::boundText(IView& view) const {
  return readBindingText(binding_.get(), form_.getController(), view.getProperty("param"));
}

// setsParam names the controller value that a page's button sets. It is empty for the form's own
// buttons, whose value property is then ignored. One button may carry a value, a command and a
// result together.
GtkWidget* FormWidgets::makeButton(IView& view, const std::string& setsParam) {
  GtkWidget* button = gtk_button_new_with_label(viewTitle(view).c_str());
  gtk_widget_set_name(button, view.getName());
  auto* action = new ButtonAction{actions_, false, 0, {}, {}, {}, 0};
  if (const char* result = view.getProperty("result")) {
    action->hasResult = true;
    // Text that is no number counts as 0 and still ends the form.
    action->result = std::atoi(result);
  }
  const std::string command = propertyOf(view, "command");
  // Split at the first slash: "a/b/c" gives the category "a" and the name "b/c". Without a slash
  // no command is kept.
  if (const size_t slash = command.find('/'); slash != std::string::npos) {
    action->category = command.substr(0, slash);
    action->name = command.substr(slash + 1);
  }
  if (const char* value = view.getProperty("value"); value != nullptr && !setsParam.empty()) {
    action->setsParam = setsParam;
    action->value = std::atoll(value);
  }
  g_signal_connect_data(button, "clicked", G_CALLBACK(onButtonClicked), action, &freeData<ButtonAction>,
                        GConnectFlags{});
  return button;
}

// Pages of which the controller's value shows one; each page's buttons may
// set that value (an overview's entries, a screen's way back).
GtkWidget* FormWidgets::makePages(IView& view) {
  GtkWidget* stack = gtk_stack_new();
  gtk_widget_set_name(stack, view.getName());
  const std::string param = propertyOf(view, "param");
  for (int i = 0; i < view.countChildren(); ++i) {
    IView* page = view.getChild(i);
    if (page == nullptr) {
      continue;
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_name(box, page->getName());
    GtkWidget* choices = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(choices), GTK_BUTTONBOX_START);
    gtk_box_set_spacing(GTK_BOX(choices), 6);
    for (int j = 0; j < page->countChildren(); ++j) {
      IView* child = page->getChild(j);
      if (child == nullptr) {
        continue;
      }
      // Made here and not by makeView, which would pass no parameter name and so lose the button's
      // value.
      if (std::strcmp(child->getClassName(), "Button") == 0) {
        gtk_container_add(GTK_CONTAINER(choices), makeButton(*child, param));
      } else if (GtkWidget* widget = makeView(*child, choices)) {
        gtk_box_pack_start(GTK_BOX(box), widget, FALSE, FALSE, 0);
      }
    }
    gtk_box_pack_start(GTK_BOX(box), choices, FALSE, FALSE, 0);
    // showPage finds a page by this name, so names must be unique within the stack.
    gtk_stack_add_named(GTK_STACK(stack), box, page->getName());
  }
  // A stack switches only to a child that is itself visible, so the pages are shown before one is
  // chosen.
  gtk_widget_show_all(stack);
  showPage(stack, view);
  // Recorded after the entries of the widgets inside the pages, so refresh updates their contents
  // before it switches the page.
  bound_.push_back(Bound{stack, &view, kPages});
  return stack;
}

void FormWidgets::showPage(GtkWidget* stack, IView& view) {
  // A value without a page of its own shows the first page (the overview).
  const int64_t value = std::atoll(boundText(view).c_str());
  // The range is checked in 64 bits before narrowing; otherwise 4294967296 would become 0 and pass
  // for a valid index.
  IView* page = value >= 0 && value < view.countChildren() ? view.getChild(static_cast<int>(value)) : nullptr;
  if (page == nullptr) {
    page = view.getChild(0);
  }
  // makePages skips null children and GTK warns about unknown names, so the page is looked up
  // before it is selected.
  if (page != nullptr && gtk_stack_get_child_by_name(GTK_STACK(stack), page->getName()) != nullptr) {
    gtk_stack_set_visible_child_name(GTK_STACK(stack), page->getName());
  }
}

// Compared as text: an empty string and exactly "0" are not set, while "00" or "false" are.
bool FormWidgets::isSet(const std::string& param) const {
  const std::string value = readBindingText(binding_.get(), form_.getController(), param.c_str());
  return !value.empty() && value != "0";
}

void FormWidgets::applyVisibility() {
  for (const Shown& entry : conditional_) {
    // One comparison serves both properties: a showwhen entry is visible while its value is set, a
    // hidewhen entry while it is not.
    gtk_widget_set_visible(entry.widget, isSet(entry.param) == entry.whenSet);
  }
}

// Returns the widget for the caller to pack, or null when a button went into the given row or
// there is nothing to show.
GtkWidget* FormWidgets::makeView(IView& view, GtkWidget* buttons) {
  const std::string className = view.getClassName();
  const bool bound = view.getProperty("param") != nullptr;
  if (className == "Button") {
    gtk_container_add(GTK_CONTAINER(buttons), makeButton(view, {}));
    return nullptr;
  }
  if (className == "Pages") {
    return makePages(view);
  }
  if (className == "Text") {
    GtkWidget* text = gtk_text_view_new();
    gtk_widget_set_name(text, view.getName());
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text), GTK_WRAP_WORD_CHAR);
    const std::string shown = bound ? boundText(view) : viewTitle(view);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), shown.c_str(), -1);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, -1, 200);
    gtk_container_add(GTK_CONTAINER(scroll), text);
    if (bound) {
      // The text view is recorded, not the scrolled window that is returned, because refresh casts
      // the entry to a text view.
      bound_.push_back(Bound{text, &view, kText});
    }
    return scroll;
  }
  if (className == "List") {
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_name(rows, view.getName());
    fillList(rows, view);
    // Recorded even without a param, since fillList then asks for the list by the view's name.
    bound_.push_back(Bound{rows, &view, kList});
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), rows);
    return scroll;
  }
  // A label, and any class without widgets of its own, shows its text.
  const std::string shown = bound ? boundText(view) : viewTitle(view);
  // An empty Label still gets its widget. A view of another class with an empty text gets none and
  // is not recorded, so a later refresh does not bring it in.
  if (className != "Label" && shown.empty()) {
    return nullptr;
  }
  GtkWidget* label = plainLabel(shown, view.getName());
  if (bound) {
    bound_.push_back(Bound{label, &view, kLabel});
  }
  return label;
}

// Builds the list from nothing each time, both for makeView's first filling and for every refresh:
// old lines are destroyed, then the count, the cells and the state of each action are asked for
// again.
void FormWidgets::fillList(GtkWidget* box, IView& view) {
  // This is a copy of the container's list, so destroying the children while walking it does not
  // break the walk.
  GList* old = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* item = old; item != nullptr; item = item->next) {
    gtk_widget_destroy(GTK_WIDGET(item->data));
  }
  g_list_free(old);
  if (binding_ == nullptr) {
    return;
  }
  IUnknown* controller = form_.getController();
  const std::string listName = view.getProperty("param") != nullptr ? view.getProperty("param") : view.getName();
  const std::vector<std::string> columns = splitList(propertyOf(view, "columns"));
  const std::string action = propertyOf(view, "action");
  const std::string actionTitle = propertyOf(view, "actiontitle");
  const std::string actionHint = propertyOf(view, "actionhint");
  const std::vector<std::string> headings = splitList(propertyOf(view, "headings"));
  const int count = binding_->countRows(controller, listName.c_str());
  // Cells keep a width of their own however long their text: a long name is
  // cut short with an ellipsis (whole in its tooltip), so the window can
  // shrink and its buttons stay in reach.
  auto makeCell = [&columns](const std::string& text, const std::string& column) {
    GtkWidget* cell = plainLabel(text, column.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(cell), FALSE);
    gtk_label_set_ellipsize(GTK_LABEL(cell), PANGO_ELLIPSIZE_END);
    // The first column gets more room. front() is valid because cells are made only while going
    // through columns, which is then not empty.
    const int width = column == columns.front() ? 28 : 12;
    gtk_label_set_width_chars(GTK_LABEL(cell), width);
    gtk_label_set_max_width_chars(GTK_LABEL(cell), width);
    return cell;
  };
  // Headings appear only above rows, so an empty list shows nothing at all.
  if (count > 0 && !headings.empty()) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_name(line, (std::string(view.getName()) + ".header").c_str());
    for (size_t i = 0; i < columns.size(); ++i) {
      // With three columns and two headings, the third cell is blank but keeps its width.
      GtkWidget* cell = makeCell(i < headings.size() ? headings[i] : std::string(), columns[i]);
      PangoAttrList* bold = pango_attr_list_new();
      // The list takes over the attribute and the label takes its own reference to the list, so a
      // single unref below is enough.
      pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
      gtk_label_set_attributes(GTK_LABEL(cell), bold);
      pango_attr_list_unref(bold);
      gtk_box_pack_start(GTK_BOX(line), cell, i == 0, TRUE, 0);
    }
    if (!action.empty()) {
      // Holds the buttons' column, so the headings stand over their cells.
      GtkWidget* room = gtk_button_new_with_label(actionTitle.empty() ? action.c_str() : actionTitle.c_str());
      // Made transparent and not hidden, because a hidden widget takes up no width.
      gtk_widget_set_opacity(room, 0.0);
      gtk_widget_set_sensitive(room, FALSE);
      gtk_box_pack_end(GTK_BOX(line), room, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  }
  for (int row = 0; row < count; ++row) {
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_name(line, (std::string(view.getName()) + "." + std::to_string(row)).c_str());
    for (const std::string& column : columns) {
      const std::string text = readAnswer([&](char* buffer, int size) {
        return binding_->getCell(controller, listName.c_str(), row, column.c_str(), buffer, size);
      });
      GtkWidget* cell = makeCell(text, column);
      if (!text.empty()) {
        gtk_widget_set_tooltip_text(cell, text.c_str());
      }
      gtk_box_pack_start(GTK_BOX(line), cell, column == columns.front(), TRUE, 0);
    }
    if (!action.empty()) {
      GtkWidget* button = gtk_button_new_with_label(actionTitle.empty() ? action.c_str() : actionTitle.c_str());
      gtk_widget_set_name(button, action.c_str());
      const bool enabled = binding_->isActionEnabled(controller, listName.c_str(), row, action.c_str());
      gtk_widget_set_sensitive(button, enabled);
      // The actionhint property names a cell of the row, not the hint itself, so each row can give
      // its own reason.
      if (!enabled && !actionHint.empty()) {
        // A greyed button says why.
        const std::string hint = readAnswer([&](char* buffer, int size) {
          return binding_->getCell(controller, listName.c_str(), row, actionHint.c_str(), buffer, size);
        });
        if (!hint.empty()) {
          gtk_widget_set_tooltip_text(button, hint.c_str());
        }
      }
      auto* data = new RowAction{&binding_, controller, listName, row, action};
      g_signal_connect_data(button, "clicked", G_CALLBACK(onRowClicked), data, &freeData<RowAction>,
                            GConnectFlags{});
      gtk_box_pack_end(GTK_BOX(line), button, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  }
  // New widgets start hidden, and a refill may come after the window was shown, so the lines have
  // to be shown here.
  gtk_widget_show_all(box);
}

void FormWidgets::refresh() {
  // Nothing called in this loop may add to bound_, as that could invalidate the iteration;
  // fillList and showPage leave it alone.
  for (const Bound& entry : bound_) {
    switch (entry.kind) {
      case kLabel:
        gtk_label_set_text(GTK_LABEL(entry.widget), boundText(*entry.view).c_str());
        break;
      case kText:
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(entry.widget)),
                                 boundText(*entry.view).c_str(), -1);
        break;
      case kPages:
        showPage(entry.widget, *entry.view);
        break;
      default:
        // This replaces every row, including the one whose button may have led here, which is why
        // onRowClicked works on a copy.
        fillList(entry.widget, *entry.view);
        break;
    }
  }
  applyVisibility();
}

}  // namespace QEL
