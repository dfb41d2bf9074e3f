// CommandSchemeOption: the page on which the user picks the key mapping
// scheme; the one applied last is remembered by its title in the settings
// (section "Commands", attribute "scheme") and applied again at start.
#pragma once

#include "app/options/commandoption.h"

namespace QEL {

class CommandSchemeOption : public CommandOption {
  QEL_DECLARE_CLASS(CommandSchemeOption)
 public:
  CommandSchemeOption();
  CommandSchemeOption(const CommandSchemeOption& other) = default;

  Object* clone() const override { return new CommandSchemeOption(*this); }

  // Loads the scheme into the command table and remembers it. Nothing
  // happens for the scheme in force or an index without a scheme; a scheme
  // that fails to load changes nothing (false).
  bool applyScheme(int index);
  int getAppliedIndex() const { return appliedIndex; }

  bool paramChanged(IParameter* parameter) override;
  bool apply() override;
  void reset() override;

 protected:
  ~CommandSchemeOption() override = default;

 private:
  int appliedIndex = 0;
};

}  // namespace QEL
