/*
 * Shows alerts, dialogs, form windows, a progress window and a file chooser with GTK, and carries
 * answers back to the callers. run, begin and perform use show, which builds a window with
 * makeWindow and lists it as a Shown entry. Buttons end in answer: a modal entry has its run ended
 * and is then forgotten by run, another is forgotten at once and its reply told. GTK handlers keep
 * raw pointers to the entry, so it must outlive its widgets. Layouts are kept by form name when a
 * window goes and applied when that name is shown again.
 */
#include "gtk/gtkpresenter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "gtk/alertbuttons.h"
#include "gtk/formwidgets.h"
#include "gtk/keymappinglist.h"
#include "gtk/locationlauncher.h"
#include "gtk/menubarwidgets.h"
#include "gtk/progresswindow.h"
#include "gtk/widgethold.h"
#include "gtk/windowfront.h"
#include "guitext.h"
#include "progressdialog.h"
#include "qel/dialogs.h"
#include "qel/graphics.h"
#include "qel/gui.h"
#include "qel/menus.h"
#include "qel/theme.h"
#include "qel/variantrecord.h"

namespace QEL {

namespace {

// Turns null into "", so callers can build a std::string from the result or test its first
// character directly.
const char* textOf(const char* text) { return text != nullptr ? text : ""; }

// Two nulls count as the same object and one null never matches. An object that does not answer
// for kIUnknownUID matches nothing but its own pointer.
bool isSameObject(IUnknown* a, IUnknown* b) {
  if (a == b) {
    return true;
  }
  if (a == nullptr || b == nullptr) {
    return false;
  }
  // Each object's identity is its IUnknown, whichever interface it was handed as.
  const auto identity = [](IUnknown* object) {
    void* found = nullptr;
    return object->queryInterface(kIUnknownUID, &found) == kResultOk
               ? SharedPtr<IUnknown>::adopt(static_cast<IUnknown*>(found))
               : SharedPtr<IUnknown>();
  };
  const SharedPtr<IUnknown> first = identity(a);
  const SharedPtr<IUnknown> second = identity(b);
  return first != nullptr && first.get() == second.get();
}

// A missing attribute and one of another type both give 0, which makeWindow takes as "no size
// given".
int64_t integerAttribute(IView& view, int attribute) {
  VariantRecord value;
  if (!view.getAttribute(value, attribute) || value.valueType() != VariantRecord::kInt) {
    return 0;
  }
  return value.intValue;
}

// Splits at the first slash: "a/b/c" gives "a" and "b/c". Without a slash both outputs stay as
// they were, so a form with no close command leaves closeCategory empty and closed() takes its
// other path.
void splitCommand(const char* command, std::string& category, std::string& name) {
  const std::string text = textOf(command);
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    category = text.substr(0, slash);
    name = text.substr(slash + 1);
  }
}

bool runCommand(const std::string& category, const std::string& name) {
  ICommandTable* commands = QELGetCommandTable();
  if (commands == nullptr) {
    return false;
  }
  CommandMsg msg;
  // The message borrows the strings' buffers, so both must stay alive until interpretCommand
  // returns.
  msg.category = category.c_str();
  msg.name = name.c_str();
  return commands->interpretCommand(msg, true);
}

// Asks the first object alone. The answer also steers run(): a dialog without a view is looked up
// in the theme unless this finds an editor.
SharedPtr<IKeyMappingEditor> keyEditorOf(const PresenterRequest& request) {
  if (request.objectCount < 1 || request.objects == nullptr) {
    return {};
  }
  return queryShared<IKeyMappingEditor>(request.objects[0]);
}

// Makes one button per entry, in the order given. Each closure holds its own copy of endWith and
// its entry's result, so neither the vector nor the caller's function has to outlive this call.
GtkWidget* buttonRow(const std::vector<AlertButton>& entries, const std::function<void(int)>& endWith) {
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  gtk_widget_set_name(buttons, "buttons");
  for (const AlertButton& entry : entries) {
    GtkWidget* button = gtk_button_new_with_label(entry.title);
    gtk_widget_set_name(button, entry.name);
    // Owned by the signal connection: GTK calls the delete function below when the handler is
    // disconnected, at the latest when the button is destroyed.
    auto* action = new std::function<void()>([endWith, result = entry.result] { endWith(result); });
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
          // Copied: answering destroys the button and with it this closure's data.
          const std::function<void()> call = *static_cast<std::function<void()>*>(data);
          call();
        }),
        action, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags{});
    gtk_container_add(GTK_CONTAINER(buttons), button);
  }
  return buttons;
}

// The height an alert's text takes before it scrolls.
constexpr int kLongestAlertText = 400;

// Icon and text side by side, with the buttons packed from the end so they stay at the bottom.
// Nothing here keeps the request: its text is copied into the label.
GtkWidget* alertContent(const PresenterRequest& request, const std::function<void(int)>& endWith) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  GtkWidget* message = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  GtkWidget* icon = gtk_image_new_from_icon_name(alertIconName(request), GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_name(icon, "icon");
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(message), icon, FALSE, FALSE, 0);
  GtkWidget* text = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(text), textOf(request.text));
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  // A wrapped label asks for the height of its narrowest layout: a fixed
  // width keeps that height the one it is shown with, so no empty band
  // opens above a text that is laid out wider than it was measured.
  gtk_label_set_width_chars(GTK_LABEL(text), 50);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 50);
  gtk_label_set_xalign(GTK_LABEL(text), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(text), 0.0f);
  gtk_widget_set_name(text, "text");
  // A text from outside (a device's name) may be of any length: a word
  // longer than a line is broken, and a text taller than the room it gets
  // scrolls, so the buttons below it stay on the screen.
  gtk_label_set_line_wrap_mode(GTK_LABEL(text), PANGO_WRAP_WORD_CHAR);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // Without natural sizes passed on, the scrolled window would ask for little more than its
  // minimum. With them a text 250 high gets 250, and one 900 high gets 400 and a scroll bar.
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroll), TRUE);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll), kLongestAlertText);
  gtk_container_add(GTK_CONTAINER(scroll), text);
  gtk_box_pack_start(GTK_BOX(message), scroll, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(content), buttonRow(alertButtonsOf(request), endWith), FALSE, FALSE, 0);
  return content;
}

// Escape answers what closing the window answers (never a yes).
void closeOnEscape(GtkWidget* window) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                     if (event->keyval != GDK_KEY_Escape) {
                       return FALSE;
                     }
                     // Closing this way sends the window a delete-event, so Escape takes the same
                     // path as the title bar's close button, through onDelete and closed.
                     gtk_window_close(GTK_WINDOW(widget));
                     return TRUE;
                   }),
                   nullptr);
}

}  // namespace

GtkPresenter::GtkPresenter() = default;

// forget takes the entry out of the list, so the front is a new one on each pass. Going through it
// also destroys the GTK windows, which the entries' own destruction is not relied on to do.
GtkPresenter::~GtkPresenter() {
  while (!shown_.empty()) {
    forget(shown_.front().get());
  }
}

tresult GtkPresenter::queryInterface(const UID& requested, void** obj) {
  if (obj == nullptr) {
    return kNoInterface;
  }
  if (requested == kIUnknownUID || requested == IPresenter::iid) {
    *obj = static_cast<IPresenter*>(this);
    return kResultOk;
  }
  if (requested == IWindowPresenter::iid) {
    *obj = static_cast<IWindowPresenter*>(this);
    return kResultOk;
  }
  // Text is measured with the display's glyphs while windows are shown.
  if (requested == ITextMetrics::iid) {
    // Made at the first request and kept, so later requests get the same object.
    if (textMetrics_ == nullptr) {
      textMetrics_ = SharedPtr<ITextMetrics>::adopt(QELCreateTextMetrics());
    }
    if (textMetrics_ != nullptr) {
      *obj = SharedPtr<ITextMetrics>(textMetrics_).detach();
      return kResultOk;
    }
  }
  *obj = nullptr;
  return kNoInterface;
}

// The oldest listed entry that has a view, is not modal and waits for no reply. It serves as
// parent for dialogs and may be null; callers then show theirs without a parent.
GtkWindow* GtkPresenter::mainWindow() const {
  for (const auto& shown : shown_) {
    if (!shown->modal && shown->reply == nullptr && shown->view != nullptr) {
      return GTK_WINDOW(shown->window);
    }
  }
  return nullptr;
}

// Picks one of three contents: an alert, the key-mapping editor for a request without a view, or
// the form. A window request must carry a view, which perform checks, since its properties are
// read below. The closures capture the address of shown, so the entry must stay where it is in
// memory.
GtkWidget* GtkPresenter::makeWindow(const PresenterRequest& request, Shown& shown) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set before any content is built, because keyMappingContent connects its key handler to it.
  shown.window = window;
  gtk_widget_set_name(window, shown.name.c_str());
  gtk_window_set_title(GTK_WINDOW(window), textOf(request.title));
  if (request.kind != PresenterRequest::kWindow) {
    // Before the key-mapping editor's own handler: Escape is never a key to assign.
    closeOnEscape(window);
  }
  GtkWidget* content = nullptr;
  if (request.kind == PresenterRequest::kAlert) {
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    shown.closedResult = alertClosedResult(request);
    content = alertContent(request, [this, target = &shown](int result) { answer(target, result); });
  } else if (request.view == nullptr) {
    shown.closedResult = DialogResult::kCancel;
    content = keyMappingContent(request, shown);
  } else {
    IView& form = *request.view;
    // A title in the request wins; the form's own is used when that is null or empty.
    if (*textOf(request.title) == '\0') {
      gtk_window_set_title(GTK_WINDOW(window), viewTitle(form).c_str());
    }
    FormWidgets::Actions actions;
    actions.endWith = [this, target = &shown](int result) { answer(target, result); };
    actions.runCommand = [](const std::string& category, const std::string& name) { runCommand(category, name); };
    // Passes the member binding_ itself, not a copy: the form keeps a reference to it and so sees
    // a binding that is set later.
    shown.widgets = std::make_unique<FormWidgets>(form, binding_, std::move(actions));
    shown.closedResult = DialogResult::kCancel;
    splitCommand(form.getProperty("closecommand"), shown.closeCategory, shown.closeName);
    content = shown.widgets->build();
    const int64_t width = integerAttribute(form, IView::kWidth);
    const int64_t height = integerAttribute(form, IView::kHeight);
    // -1 leaves that side to GTK. A form with width 640 and no height opens 640 wide and as high
    // as its content asks.
    gtk_window_set_default_size(GTK_WINDOW(window), width > 0 ? static_cast<int>(width) : -1,
                                height > 0 ? static_cast<int>(height) : -1);
  }
  GtkWidget* outer = content;
  // The menu box is a separate child above the form, so showMenuBar can empty and refill it
  // without touching the form.
  if (request.kind == PresenterRequest::kWindow && request.view->getProperty("menubar") != nullptr) {
    outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    shown.menuBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(outer), shown.menuBox, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), content, TRUE, TRUE, 0);
  } else if (request.kind == PresenterRequest::kDialog && shown.name == "Options" && request.objectCount > 0) {
    // The pages take the spare room and the form, with its buttons, keeps its natural height below
    // them. Their FormWidgets go into shown.pages, which lives as long as the entry.
    outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(outer), optionPages(request, shown.pages, binding_), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), content, FALSE, FALSE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), outer);
  // Called after the content is in the window, for the accelerators are attached to that window.
  // Entries without a menu box return from it at once.
  showMenuBar(shown);
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkPresenter::onDelete), &shown);
  return window;
}

// Builds the key list when the request brings an editor, and otherwise an area with just the two
// buttons. Both buttons only report a result through answer; nothing is written to the editor
// here.
GtkWidget* GtkPresenter::keyMappingContent(const PresenterRequest& request, Shown& shown) {
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  shown.editor = keyEditorOf(request);
  if (shown.editor != nullptr) {
    shown.keys = std::make_unique<KeyMappingList>(*shown.editor, textOf(request.text));
    gtk_box_pack_start(GTK_BOX(content), shown.keys->build(), TRUE, TRUE, 0);
    // Keys are taken before the window's own handling (mnemonics, focus moves).
    g_signal_connect(shown.window, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                       auto* list = static_cast<Shown*>(data)->keys.get();
                       // TRUE stops the event, so a key the list has taken does not also move the
                       // focus or press a button.
                       return list != nullptr && list->onKeyPress(*event) ? TRUE : FALSE;
                     }),
                     &shown);
  }
  const std::vector<AlertButton> buttons = {{"cancel", "Cancel", DialogResult::kCancel},
                                            {"ok", "OK", DialogResult::kOkay}};
  gtk_box_pack_end(GTK_BOX(content), buttonRow(buttons, [this, target = &shown](int result) { answer(target, result); }),
                   FALSE, FALSE, 0);
  return content;
}

// Rebuilds the bar from nothing, so it can be called again whenever the menus change. The old
// widgets go first, or the new bar would appear below the old one.
void GtkPresenter::showMenuBar(Shown& shown) {
  if (shown.menuBox == nullptr) {
    return;
  }
  // The list is a copy that GTK hands over, so destroying children while walking it is possible,
  // and the list itself has to be freed afterwards.
  GList* old = gtk_container_get_children(GTK_CONTAINER(shown.menuBox));
  for (GList* item = old; item != nullptr; item = item->next) {
    gtk_widget_destroy(GTK_WIDGET(item->data));
  }
  g_list_free(old);
  // A bar handed over by kMenuBar comes before the window manager's. With neither, the box stays
  // empty.
  IMenuBar* menus = menuBar_.get();
  if (menus == nullptr && QELGetWindowManager() != nullptr) {
    menus = QELGetWindowManager()->getMenuBar();
  }
  if (menus == nullptr) {
    return;
  }
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(shown.window != nullptr ? shown.window : gtk_widget_get_toplevel(shown.menuBox)),
                             accelerators);
  gtk_box_pack_start(GTK_BOX(shown.menuBox), buildMenuBar(*menus, accelerators), FALSE, FALSE, 0);
  // The window holds the group from here on, so the reference from its creation is given back.
  g_object_unref(accelerators);
  // New widgets start hidden, and on a later rebuild the window is already on screen, so nothing
  // else would show them.
  gtk_widget_show_all(shown.menuBox);
}

// Makes one notebook tab for each page of each list, in the order of the request's objects.
// Objects that are no page lists and null pages are skipped without leaving a gap.
GtkWidget* GtkPresenter::optionPages(const PresenterRequest& request,
                                     std::vector<std::unique_ptr<FormWidgets>>& pages,
                                     const SharedPtr<IViewBinding>& binding) {
  GtkWidget* notebook = gtk_notebook_new();
  gtk_widget_set_name(notebook, "pages");
  // The dialog opens on the first page of the list asked for (style).
  int opening = -1;
  for (int32_t i = 0; i < request.objectCount; ++i) {
    if (i == request.style) {
      // The tab count so far is the index the list's first page will get. With style 1 and three
      // pages from object 0, opening becomes 3, the fourth tab.
      opening = gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook));
    }
    const SharedPtr<IOptionPageList> list = queryShared<IOptionPageList>(request.objects[i]);
    if (list == nullptr) {
      continue;
    }
    for (int index = 0; index < list->countPages(); ++index) {
      IOptionPage* page = list->getPage(index);
      if (page == nullptr) {
        continue;
      }
      const std::string title = toUtf8(SharedPtr<IStringObject>::adopt(page->createPageTitle()).get());
      GtkWidget* tab = gtk_label_new(nullptr);
      gtk_label_set_text(GTK_LABEL(tab), title.c_str());
      GtkWidget* content = nullptr;
      if (auto view = SharedPtr<IView>::adopt(page->createPageView())) {
        // The form widgets get a reference to the view, so the view is built from first and handed
        // to holdWithWidget afterwards.
        pages.push_back(std::make_unique<FormWidgets>(*view, binding, FormWidgets::Actions{}));
        content = pages.back()->build();
        // The page's widgets read its form while they live: it goes with them.
        holdWithWidget(content, "qel-view", std::move(view));
      } else {
        // A page without a view still gets its tab, with nothing in it.
        content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      }
      gtk_widget_set_name(content, title.c_str());
      gtk_notebook_append_page(GTK_NOTEBOOK(notebook), content, tab);
    }
  }
  // If the list asked for added no page and none followed, opening equals the page count and the
  // notebook stays on its first tab.
  if (opening >= 0 && opening < gtk_notebook_get_n_pages(GTK_NOTEBOOK(notebook))) {
    gtk_widget_show_all(notebook);  // only a shown page can be the current one
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), opening);
  }
  return notebook;
}

// Builds, places and shows a window, then lists it. The entry is allocated before the handlers are
// connected, and push_back moves just the owning pointer, so the addresses they hold stay right.
// The returned pointer is good until forget.
GtkPresenter::Shown* GtkPresenter::show(const PresenterRequest& request, bool modal) {
  auto shown = std::make_unique<Shown>();
  shown->owner = this;
  // Alerts share the fixed name "Alert" whatever the request says, and findWindow finds them by
  // it.
  shown->name = request.kind == PresenterRequest::kAlert ? "Alert" : textOf(request.name);
  if (request.kind != PresenterRequest::kAlert) {
    shown->view = request.view;
  }
  shown->modal = modal;
  shown->isWindow = request.kind == PresenterRequest::kWindow && request.view != nullptr;
  shown->window = makeWindow(request, *shown);
  if (shown->isWindow) {
    // Comes after makeWindow, so a remembered size replaces the form's own, and before the window
    // is shown, so it does not open in one place and jump to another.
    applyLayout(*shown);
  }
  if (request.kind != PresenterRequest::kWindow) {
    gtk_window_set_modal(GTK_WINDOW(shown->window), modal);
    // The new entry is not in the list yet, so it cannot be picked as its own parent.
    if (GtkWindow* parent = mainWindow()) {
      gtk_window_set_transient_for(GTK_WINDOW(shown->window), parent);
      gtk_window_set_position(GTK_WINDOW(shown->window), GTK_WIN_POS_CENTER_ON_PARENT);
    }
  }
  gtk_widget_show_all(shown->window);
  shown_.push_back(std::move(shown));
  return shown_.back().get();
}

// Blocks until the dialog is answered and returns the result. A button leads to answer, which ends
// the run; only after runModal has returned is the entry forgotten. Other kinds, and a name the
// theme has no form for, count as cancelled without anything being shown.
int GtkPresenter::run(const PresenterRequest& request) {
  if (request.kind != PresenterRequest::kAlert && request.kind != PresenterRequest::kDialog) {
    return DialogResult::kCancel;
  }
  // A dialog asked for by name alone (the options) is the theme's form of that name.
  PresenterRequest shownRequest = request;
  SharedPtr<IView> named;
  if (request.kind == PresenterRequest::kDialog && request.view == nullptr && keyEditorOf(request) == nullptr) {
    ITheme* theme = QELGetThemeManager() != nullptr ? QELGetThemeManager()->getCurrentTheme() : nullptr;
    if (theme != nullptr) {
      named = SharedPtr<IView>::adopt(theme->createView(textOf(request.name), nullptr, nullptr));
    }
    if (named == nullptr) {
      return DialogResult::kCancel;
    }
    shownRequest.view = named.get();
  }
  Shown* shown = show(shownRequest, true);
  named.reset();  // the shown dialog holds it
  // Copied now, because it is needed after forget has freed the entry.
  const int closedResult = shown->closedResult;
  const int result = QELGetGUI()->runModal(shown->token);
  forget(shown);
  // A quit ended the run: nobody answered, so nothing was agreed to.
  return result == IGUI::kModalCanceled ? closedResult : result;
}

// Shows without waiting; the result arrives later through reply, which may be null. Unlike run,
// this does not look a dialog up by name, so a dialog without a view is cancelled.
void GtkPresenter::begin(const PresenterRequest& request, IPresenterReply* reply) {
  if ((request.kind != PresenterRequest::kAlert && request.kind != PresenterRequest::kDialog) ||
      (request.kind == PresenterRequest::kDialog && request.view == nullptr)) {
    // Nothing to show: cancelled, told on the loop like every answer.
    if (reply != nullptr) {
      // The idle source carries one reference to the reply. The callback adopts it, so it is
      // released after onReply, and G_SOURCE_REMOVE keeps it from running twice.
      g_idle_add(
          [](gpointer data) -> gboolean {
            const auto cancelled = SharedPtr<IPresenterReply>::adopt(static_cast<IPresenterReply*>(data));
            cancelled->onReply(DialogResult::kCancel);
            return G_SOURCE_REMOVE;
          },
          SharedPtr<IPresenterReply>(reply).detach());
    }
    return;
  }
  Shown* shown = show(request, false);
  // Being set is also what marks the entry as a dialog that owes an answer: mainWindow and
  // findShown pass over it, and closed answers it instead of running a close command.
  shown->reply = reply;
}

// A modal entry is just hidden here, because run is still waiting below on the stack and forgets
// it itself. Any other entry is gone when this returns, so callers must not touch it afterwards.
void GtkPresenter::answer(Shown* shown, int result) {
  if (shown->modal) {
    QELGetGUI()->endModal(shown->token, result);
    gtk_widget_hide(shown->window);
    return;
  }
  // Moved out first, since forget frees the entry. The reply is called last, when the dialog is
  // off the list, so it may open another one.
  const SharedPtr<IPresenterReply> reply = std::move(shown->reply);
  forget(shown);
  if (reply != nullptr) {
    reply->onReply(result);
  }
}

// Alerts, key mappings, modal dialogs and dialogs with a reply answer with their closedResult.
// What remains is a window showing a form, and that one is not closed directly: a command or the
// window manager decides, and it may stay open.
void GtkPresenter::closed(Shown* shown) {
  if (shown->widgets == nullptr || shown->modal || shown->reply != nullptr) {
    answer(shown, shown->closedResult);
    return;
  }
  // A window: its form says what closing it means (the main window quits
  // through the application); otherwise the window manager lets it go.
  if (!shown->closeCategory.empty()) {
    runCommand(shown->closeCategory, shown->closeName);
    return;
  }
  if (IWindowManager* windows = QELGetWindowManager()) {
    windows->closeWindow(shown->view.get());
  }
}

gboolean GtkPresenter::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  // The entry may be freed during this call, so nothing reads it afterwards.
  shown->owner->closed(shown);
  // Windows go when we let them go, never by GTK alone.
  return TRUE;
}

// The one place where a listed window is destroyed. A pointer that is not in the list is ignored.
void GtkPresenter::forget(Shown* shown) {
  for (auto it = shown_.begin(); it != shown_.end(); ++it) {
    if (it->get() != shown) {
      continue;
    }
    std::unique_ptr<Shown> gone = std::move(*it);
    // Off the list before anything is torn down, so a lookup made during the destruction cannot
    // find a half-gone entry.
    shown_.erase(it);
    // Position and size can be read only while the window still exists, so this comes before the
    // destroy.
    rememberLayout(*gone);
    // The widgets go before their FormWidgets and before the entry, because their handlers point
    // to both. The rest of the entry is freed on return.
    gtk_widget_destroy(gone->window);
    gone->widgets.reset();
    return;
  }
}

// Finds the plain window of a view. Modal dialogs and those with a reply are left out, so a close
// or present request for their view does not reach them.
GtkPresenter::Shown* GtkPresenter::findShown(const IView* view) {
  for (const auto& shown : shown_) {
    if (shown->view.get() == view && !shown->modal && shown->reply == nullptr) {
      return shown.get();
    }
  }
  return nullptr;
}

// Carries out a request that needs no answer, and returns whether it was done. The progress window
// is told from form windows by its name together with a missing view, and lives in progress_
// instead of the list.
bool GtkPresenter::perform(const PresenterRequest& request) {
  const bool isProgress = std::strcmp(textOf(request.name), ProgressDialog::kName) == 0 && request.view == nullptr;
  switch (request.kind) {
    case PresenterRequest::kWindow:
      if (isProgress) {
        progress_ = std::make_unique<ProgressWindow>(textOf(request.title), textOf(request.text), mainWindow());
        return true;
      }
      // One window per view: a second request for a view already shown is refused.
      if (request.view == nullptr || findShown(request.view) != nullptr) {
        return false;
      }
      show(request, false);
      return true;
    case PresenterRequest::kCloseWindow:
      if (isProgress) {
        progress_.reset();
        return true;
      }
      if (Shown* shown = findShown(request.view)) {
        forget(shown);
        return true;
      }
      return false;
    case PresenterRequest::kProgress:
      if (progress_ == nullptr) {
        return false;
      }
      progress_->show(textOf(request.title), textOf(request.text), request.style);
      return true;
    case PresenterRequest::kPresentWindow:
      if (Shown* shown = findShown(request.view)) {
        bringToFront(GTK_WINDOW(shown->window));
        return true;
      }
      return false;
    case PresenterRequest::kOpenLocation:
      return LocationLauncher::open(textOf(request.text));
    case PresenterRequest::kHelp:
      return true;
    // A request without objects clears the stored bar, after which showMenuBar falls back to the
    // window manager's. All entries are gone through, and those without a menu box are left as
    // they are.
    case PresenterRequest::kMenuBar: {
      menuBar_ = request.objectCount > 0 && request.objects != nullptr ? queryShared<IMenuBar>(request.objects[0])
                                                                         : SharedPtr<IMenuBar>();
      for (const auto& shown : shown_) {
        showMenuBar(*shown);
      }
      return true;
    }
    default:
      return false;
  }
}

bool GtkPresenter::offerCommand(ICommandHandler*, const CommandMsg&) { return false; }

// Returns true only when a file was accepted and its path written. The chooser is not in the shown
// list, so it is built, run and destroyed within this call.
bool GtkPresenter::chooseFile(const PresenterRequest& request, char* path, int size) {
  const bool saving = request.style == IFileSelector::kSave;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      textOf(request.title), mainWindow(), saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_widget_set_name(chooser, "FileSelector");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (saving && *textOf(request.name) != '\0') {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.name);
  }
  // The dialog answers through a modal run of ours, not gtk_dialog_run's loop.
  struct Run {
    int64_t token = 0;
    // Stays at cancel when the run ends without a response, as when the application quits.
    int response = GTK_RESPONSE_CANCEL;
  } run;
  // The handler points into this stack frame, which holds because the chooser is destroyed before
  // the function returns. The value passed to endModal does not matter: the response is read from
  // run.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                     auto* state = static_cast<Run*>(data);
                     state->response = response;
                     QELGetGUI()->endModal(state->token, 0);
                   }),
                   &run);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_widget_show_all(chooser);
  QELGetGUI()->runModal(run.token);
  bool chosen = false;
  if (run.response == GTK_RESPONSE_ACCEPT) {
    // Null when the choice has no local path, and then nothing counts as chosen.
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      if (path != nullptr && size > 0) {
        std::snprintf(path, static_cast<size_t>(size), "%s", file);
        chosen = true;
      }
      g_free(file);
    }
  }
  // Kept until here, since the file name is read from the chooser after the run has ended.
  gtk_widget_destroy(chooser);
  return chosen;
}

// Replaces the slot that the forms refer to. Their texts do not change until they are read again,
// for instance by refreshViews.
void GtkPresenter::setViewBinding(IViewBinding* binding) {
  binding_ = binding;
}

// A null controller refreshes every form in the list; otherwise only those whose form belongs to
// that controller, compared by identity, since it may come as another interface.
void GtkPresenter::refreshViews(IUnknown* controller) {
  for (const auto& shown : shown_) {
    if (shown->widgets != nullptr &&
        (controller == nullptr || isSameObject(controller, shown->widgets->form().getController()))) {
      shown->widgets->refresh();
    }
  }
}

// Searches from the newest entry back, so with two alerts open the one on top is returned. A null
// name looks for an entry with an empty one.
void* GtkPresenter::findWindow(const char* formName) const {
  if (formName != nullptr && std::strcmp(formName, ProgressDialog::kName) == 0 && progress_ != nullptr) {
    return progress_->window();
  }
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
    if ((*it)->name == textOf(formName)) {
      return (*it)->window;
    }
  }
  return nullptr;
}

namespace {

// Sizes outside these were never a window a user made.
constexpr int kSmallestSide = 100;
constexpr int kLargestSide = 20000;

// In the order of values in storeWindowLayouts, which pairs them by index. restoreWindowLayouts
// looks for the same words, so a change here must be made in both.
const char* const kLayoutFields[] = {"x", "y", "width", "height", "maximized"};

// Tests one point, the window's top left corner. Right and bottom edges lie outside: on a monitor
// at 0 with width 1920, x 1919 is in and 1920 is not.
bool onSomeScreen(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return false;
  }
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height) {
      return true;
    }
  }
  return false;
}

}  // namespace

void GtkPresenter::rememberLayout(const Shown& shown) {
  // A window that was never realized has no real place yet, and reading it would overwrite a good
  // layout.
  if (!shown.isWindow || shown.window == nullptr || !gtk_widget_get_realized(shown.window)) {
    return;
  }
  Layout& layout = layouts_[shown.name];
  // Stored before the early return, so a window closed maximized opens maximized again while
  // keeping its earlier position and size.
  layout.maximized = gtk_window_is_maximized(GTK_WINDOW(shown.window)) != FALSE;
  if (layout.maximized) {
    // Its own size is the one it had before; the screen's is not worth keeping.
    return;
  }
  gtk_window_get_position(GTK_WINDOW(shown.window), &layout.x, &layout.y);
  gtk_window_get_size(GTK_WINDOW(shown.window), &layout.width, &layout.height);
  layout.hasPosition = true;
}

// Size, place and maximized state are judged separately, so one unusable part does not discard the
// others. A stored 640 by 50 is ignored because 50 is below 100, yet the position may still be
// used.
void GtkPresenter::applyLayout(const Shown& shown) const {
  const auto found = layouts_.find(shown.name);
  if (found == layouts_.end()) {
    return;
  }
  const Layout& layout = found->second;
  GtkWindow* window = GTK_WINDOW(shown.window);
  if (layout.width >= kSmallestSide && layout.height >= kSmallestSide && layout.width <= kLargestSide &&
      layout.height <= kLargestSide) {
    gtk_window_set_default_size(window, layout.width, layout.height);
  }
  // A screen that is gone since leaves the place to the desktop.
  if (layout.hasPosition && onSomeScreen(layout.x, layout.y)) {
    gtk_window_move(window, layout.x, layout.y);
  }
  // Maximized on top of the size and place set above, so leaving that state has something sensible
  // to go back to.
  if (layout.maximized) {
    gtk_window_maximize(window);
  }
}

// Reads the open windows first, so the store gets their present state along with the layouts of
// windows closed earlier.
void GtkPresenter::storeWindowLayouts(IWindowStateStore& store) {
  for (const auto& shown : shown_) {
    rememberLayout(*shown);
  }
  for (const auto& [name, layout] : layouts_) {
    const int64_t values[] = {layout.x, layout.y, layout.width, layout.height, layout.maximized ? 1 : 0};
    for (size_t i = 0; i < std::size(values); ++i) {
      // Indexes 0 and 1 are x and y. Writing them without a known position would come back as a
      // real place at 0, 0.
      if (i < 2 && !layout.hasPosition) {
        continue;
      }
      // A form named "Mixer" gives the keys "Mixer.x" to "Mixer.maximized".
      store.setValue((name + "." + kLayoutFields[i]).c_str(), values[i]);
    }
  }
}

// Collects the values by form first, since they may come in any order, then builds a layout for
// each. It fills layouts_ alone: windows already open do not move, and those shown later pick it
// up.
void GtkPresenter::restoreWindowLayouts(IWindowStateStore& store) {
  std::map<std::string, std::map<std::string, int64_t>> read;
  char name[256];
  for (int i = 0; i < store.countValues(); ++i) {
    int64_t value = 0;
    if (!store.getValue(i, name, static_cast<int>(sizeof name), value)) {
      continue;
    }
    const std::string entry = name;
    // The last dot is the divider, so a form name may contain dots: "a.b.width" belongs to "a.b".
    const size_t dot = entry.rfind('.');
    // Keys without a form name are dropped, and so are values that would not fit the int they are
    // cast to below.
    if (dot == std::string::npos || dot == 0 || value < INT32_MIN || value > INT32_MAX) {
      continue;
    }
    read[entry.substr(0, dot)][entry.substr(dot + 1)] = value;
  }
  for (const auto& entry : read) {
    const std::map<std::string, int64_t>& fields = entry.second;
    Layout layout;
    // A missing field reads as 0. For width or height that is below the smallest side, so
    // applyLayout leaves the form's own size.
    auto field = [&fields](const char* key, bool& has) -> int {
      const auto found = fields.find(key);
      has = found != fields.end();
      return has ? static_cast<int>(found->second) : 0;
    };
    bool hasX = false;
    bool hasY = false;
    bool has = false;
    layout.x = field("x", hasX);
    layout.y = field("y", hasY);
    // One coordinate alone is no position.
    layout.hasPosition = hasX && hasY;
    layout.width = field("width", has);
    layout.height = field("height", has);
    layout.maximized = field("maximized", has) != 0;
    // Replaces the whole layout of that name, not just the fields that were read.
    layouts_[entry.first] = layout;
  }
}

}  // namespace QEL
