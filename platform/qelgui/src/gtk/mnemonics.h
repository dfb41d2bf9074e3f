// Menu titles with a mnemonic each (Alt and the underlined letter), unique
// within one menu: titles come from documents and the user's language, so
// the letters are chosen here rather than written into them.
#pragma once

#include <glib.h>

#include <set>
#include <string>

namespace QEL {

class MnemonicPicker {
 public:
  // The title as GTK's mnemonic text: its underscores doubled, an underscore
  // before the first letter or digit no earlier title of this menu took;
  // none when every one is taken.
  std::string label(const char* title);

 private:
  std::set<gunichar> taken_;
};

}  // namespace QEL
