// The options dialog, shown through the presenter as the dialog "Options".
#pragma once

#include "qel/dialogs.h"
#include "qel/refcountedobject.h"

namespace QEL {

class OptionsDialog final : public RefCountedObject<IOptionsDialog> {
 public:
  static OptionsDialog* create() { return new OptionsDialog(); }

  int run(IUnknown* const* lists, int count, int index) override;

 private:
  OptionsDialog() = default;
  ~OptionsDialog() override = default;
};

}  // namespace QEL
