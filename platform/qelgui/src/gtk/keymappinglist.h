// The key-mapping editor shown in a window: every command with its keys; a
// key pressed while a command is selected becomes its key (the editor's
// setKeyOfSelection), and the list shows the edit at once. A key that was
// another command's is taken from it, and the line below the list (named
// "notice") says so before the user confirms. The dialog's buttons commit
// or drop the edits (the editor does that on its answer).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace QEL {

class IKeyMappingEditor;
struct KeyEvent;

class KeyMappingList {
 public:
  // editor: held by the caller while the list lives; selection: the command
  // ("category/name") shown selected first.
  KeyMappingList(IKeyMappingEditor& editor, std::string selection);

  GtkWidget* build();
  // A key pressed in the dialog: true when it became the selected command's key.
  bool onKeyPress(const GdkEventKey& event);

 private:
  void fill();
  // The command ("Category: Name") other than the selected one that has the key; "" when none.
  std::string ownerOf(const KeyEvent& key);
  static void onRowSelected(GtkListBox* box, GtkListBoxRow* row, gpointer data);

  IKeyMappingEditor& editor_;
  std::string selection_;
  GtkWidget* rows_ = nullptr;
  GtkWidget* notice_ = nullptr;
  bool filling_ = false;
};

}  // namespace QEL
