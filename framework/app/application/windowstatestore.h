// The window layout's section of the user settings as the GUI library's
// window manager reads and writes it: integer entries by name.
#pragma once

#include "qel/menus.h"
#include "qel/refcountedobject.h"

namespace QEL {

class Attributes;

class WindowStateStore final : public RefCountedObject<IWindowStateStore> {
 public:
  // section: retained while the store lives.
  explicit WindowStateStore(Attributes& section);

  int countValues() const override;
  bool getValue(int index, char* name, int size, int64_t& value) const override;
  void setValue(const char* name, int64_t value) override;

 private:
  ~WindowStateStore() override;

  Attributes& section;
};

}  // namespace QEL
