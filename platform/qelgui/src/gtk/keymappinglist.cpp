/*
 * Shows the commands of a key-mapping editor in a GTK list and turns key presses into edits of the
 * selected command. build() makes the widgets and must run before onKeyPress(), which redraws the
 * rows and writes the notice. Selecting a row stores its "category/name" in selection_ and tells
 * the editor; a key press then goes through translation, a search for its present owner, the edit,
 * and a fresh fill(). selection_ outlives the rows, so the same command is selected again after
 * each rebuild.
 */
#include "gtk/keymappinglist.h"

#include "gtk/menubarwidgets.h"
#include "guitext.h"
#include "qel/commands.h"

namespace QEL {

namespace {

// Pressing Ctrl+S first delivers a press of Ctrl alone. onKeyPress() passes over such presses, so
// that the combination is taken when S arrives.
bool isModifierKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: case GDK_KEY_Control_L: case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L: case GDK_KEY_Super_R: case GDK_KEY_ISO_Level3_Shift: case GDK_KEY_Caps_Lock:
      return true;
    default:
      return false;
  }
}

// Asks for keys by rising index until getKey() says there are no more. Keys without a GDK form are
// left out, and a null list gives an empty text. Two keys F2 and F3 give "F2, F3".
std::string keysText(ICommandKeyList* keys) {
  std::string text;
  KeyEvent key;
  for (int i = 0; keys != nullptr && keys->getKey(key, i); ++i) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    if (!gdkKeyOf(key, keyval, modifiers)) {
      continue;
    }
    // The label is a new string from GTK, so it is copied into the text and then freed here.
    gchar* label = gtk_accelerator_get_label(keyval, modifiers);
    text += (text.empty() ? "" : ", ") + std::string(label);
    g_free(label);
  }
  return text;
}

}  // namespace

KeyMappingList::KeyMappingList(IKeyMappingEditor& editor, std::string selection)
    : editor_(editor), selection_(std::move(selection)) {}

// The handler is connected before the first fill(), whose own selection is ignored because of
// filling_: the editor is not told of the initial command here. The signal carries a bare pointer
// to this object, which therefore has to live as long as the rows can emit.
GtkWidget* KeyMappingList::build() {
  rows_ = gtk_list_box_new();
  gtk_widget_set_name(rows_, "commands");
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(rows_), GTK_SELECTION_SINGLE);
  g_signal_connect(rows_, "row-selected", G_CALLBACK(&KeyMappingList::onRowSelected), this);
  fill();
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  // Without horizontal scrolling the rows' natural width counts towards the width of the scrolled
  // area, so keys at the right edge stay in view.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroll, 420, 320);
  gtk_container_add(GTK_CONTAINER(scroll), rows_);
  notice_ = gtk_label_new(nullptr);
  gtk_widget_set_name(notice_, "notice");
  gtk_label_set_xalign(GTK_LABEL(notice_), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(notice_), TRUE);
  // A wrapping label still asks for the width of its whole text; the limit keeps a long notice
  // from widening the dialog.
  gtk_label_set_max_width_chars(GTK_LABEL(notice_), 60);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_box_pack_start(GTK_BOX(content), scroll, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(content), notice_, FALSE, FALSE, 0);
  return content;
}

// Walks the categories in order and returns the first other command that holds the key. The
// selected command is skipped by its "category/name", so pressing a key it already has names no
// previous owner.
std::string KeyMappingList::ownerOf(const KeyEvent& key) {
  ICommandCollection* commands = editor_.getCommands();
  for (int c = 0; commands != nullptr && c < commands->countCategories(); ++c) {
    ICommandCategory* category = commands->getCategory(c);
    for (int i = 0; category != nullptr && i < category->countCommands(); ++i) {
      ICommandItem* item = category->getCommand(i);
      ICommandKeyList* keys = item != nullptr ? item->getKeys() : nullptr;
      CommandDescription description;
      if (keys == nullptr) {
        continue;
      }
      item->getDescription(description);
      if (std::string(description.category) + "/" + description.name == selection_) {
        continue;
      }
      KeyEvent held;
      for (int k = 0; keys->getKey(held, k); ++k) {
        if (held == key) {
          const std::string name =
              description.displayName != nullptr ? toUtf8(description.displayName) : description.name;
          return toUtf8(category->getName()) + ": " + name;
        }
      }
    }
  }
  return {};
}

// Builds all rows anew instead of changing one, since an edit may alter two commands: the one that
// gains the key and the one that loses it. Removing the selected row and selecting its successor
// both emit "row-selected"; filling_ stays set throughout so that neither reaches the editor as a
// user's choice.
void KeyMappingList::fill() {
  filling_ = true;
  // GTK returns a separate list of the children, so rows can be destroyed while walking it. Its
  // nodes are freed afterwards; the rows themselves are not owned by it.
  GList* old = gtk_container_get_children(GTK_CONTAINER(rows_));
  for (GList* item = old; item != nullptr; item = item->next) {
    gtk_widget_destroy(GTK_WIDGET(item->data));
  }
  g_list_free(old);
  ICommandCollection* commands = editor_.getCommands();
  GtkListBoxRow* selected = nullptr;
  for (int c = 0; commands != nullptr && c < commands->countCategories(); ++c) {
    ICommandCategory* category = commands->getCategory(c);
    for (int i = 0; category != nullptr && i < category->countCommands(); ++i) {
      ICommandItem* item = category->getCommand(i);
      if (item == nullptr) {
        continue;
      }
      CommandDescription description;
      item->getDescription(description);
      const std::string id = std::string(description.category) + "/" + description.name;
      const std::string shownName = description.displayName != nullptr ? toUtf8(description.displayName) : description.name;
      GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
      GtkWidget* name = gtk_label_new(nullptr);
      gtk_label_set_text(GTK_LABEL(name), (toUtf8(category->getName()) + ": " + shownName).c_str());
      gtk_label_set_xalign(GTK_LABEL(name), 0.0f);
      gtk_widget_set_name(name, "command");
      GtkWidget* keys = gtk_label_new(nullptr);
      gtk_label_set_text(GTK_LABEL(keys), keysText(item->getKeys()).c_str());
      gtk_widget_set_name(keys, "keys");
      gtk_box_pack_start(GTK_BOX(line), name, TRUE, TRUE, 0);
      gtk_box_pack_end(GTK_BOX(line), keys, FALSE, FALSE, 0);
      GtkWidget* row = gtk_list_box_row_new();
      gtk_widget_set_name(row, id.c_str());
      gtk_container_add(GTK_CONTAINER(row), line);
      // The command's identity travels with its row: the collection is made anew by every edit.
      g_object_set_data_full(G_OBJECT(row), "qel-command", g_strdup(id.c_str()), g_free);
      gtk_container_add(GTK_CONTAINER(rows_), row);
      if (id == selection_) {
        selected = GTK_LIST_BOX_ROW(row);
      }
    }
  }
  gtk_widget_show_all(rows_);
  // When no row matches selection_, nothing is selected in the list and selection_ keeps its
  // value.
  if (selected != nullptr) {
    gtk_list_box_select_row(GTK_LIST_BOX(rows_), selected);
  }
  filling_ = false;
}

// GTK passes a null row when the selection is cleared, which leaves selection_ as it was. The id
// is split at its first slash: "file/save/all" gives category "file" and name "save/all".
void KeyMappingList::onRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  auto* self = static_cast<KeyMappingList*>(data);
  if (self->filling_ || row == nullptr) {
    return;
  }
  const std::string id = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "qel-command"));
  const size_t slash = id.find('/');
  const std::string category = id.substr(0, slash);
  const std::string name = id.substr(slash + 1);
  self->selection_ = id;
  // The description only points into the two local strings, so they have to stay alive until
  // selectCommand() returns.
  CommandDescription description;
  description.category = category.c_str();
  description.name = name.c_str();
  self->editor_.selectCommand(description);
}

// Each early return comes before the rows or the notice are touched, so a press that is not taken
// leaves the display as it was.
bool KeyMappingList::onKeyPress(const GdkEventKey& event) {
  if (selection_.empty() || isModifierKey(event.keyval)) {
    return false;
  }
  // The mask drops lock states such as Caps Lock and Num Lock, as well as mouse buttons. Otherwise
  // Tab with Num Lock on would not count as plain Tab below.
  const guint modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  // Plain Tab and Escape keep moving through and closing the dialog.
  if (modifiers == 0 && (event.keyval == GDK_KEY_Tab || event.keyval == GDK_KEY_Escape)) {
    return false;
  }
  KeyEvent key;
  if (!keyEventOf(event.keyval, static_cast<GdkModifierType>(modifiers), key)) {
    return false;
  }
  // Asked before the edit: the editor moves the key without a word.
  const std::string previousOwner = ownerOf(key);
  if (!editor_.setKeyOfSelection(key)) {
    return false;
  }
  fill();
  // Starts empty so that a key nobody else held also clears the notice of an earlier edit.
  std::string notice;
  if (!previousOwner.empty()) {
    gchar* label = gtk_accelerator_get_label(event.keyval, static_cast<GdkModifierType>(modifiers));
    notice = std::string(label) + " was the key of \"" + previousOwner + "\" and is taken from it.";
    g_free(label);
  }
  gtk_label_set_text(GTK_LABEL(notice_), notice.c_str());
  return true;
}

}  // namespace QEL
