/*
 * Loads the chosen scheme into the command table and remembers its title between runs. A pick in
 * the selector merely marks the page as modified; apply then loads the scheme through applyScheme,
 * and reset moves the selector back. The applied index changes only after a load has succeeded, so
 * a failed one leaves both it and the stored title alone.
 */
#include "app/options/commandschemeoption.h"

#include "app/identifiers/applicationidentifiers.h"
#include "app/options/useroptiontexts.h"
#include "app/parameters/parameterinterface.h"
#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "foundation/urls/urlwithtitle.h"
#include "qel/commands.h"

namespace QEL {

namespace {

Attributes* commandSettings() {
  Settings* settings = Settings::instance();
  return settings != nullptr ? settings->getAttributes(String(AppIds::Commands.str())) : nullptr;
}

Variant indexValue(int index) {
  Variant value;
  value.setInt(index);
  return value;
}

}  // namespace

QEL_DEFINE_CLASS(CommandSchemeOption, CommandOption, nullptr);

CommandSchemeOption::CommandSchemeOption() : CommandOption(String("CommandSchemeOption")) {
  setTitle(UserOptionTexts::general());
  setFormName("QEL/CommandSchemeOption");

  Attributes* settings = commandSettings();
  String stored;
  // With nothing stored, nothing is loaded and index 0 goes on counting as applied.
  if (settings == nullptr || !settings->getString(AppIds::scheme, stored) || stored.isEmpty()) {
    return;
  }
  IParameter* scheme = getSchemeParameter();
  const int last = scheme != nullptr ? static_cast<int>(scheme->getMax().intValue) : -1;
  for (int index = 0; index <= last; ++index) {
    UrlWithTitle* item = getSchemeAt(index);
    // Matched by title, since an index shifts when a listed file appears or disappears.
    if (item != nullptr && item->getTitle() == stored) {
      applyScheme(index);
    }
  }
}

bool CommandSchemeOption::applyScheme(int index) {
  if (index == appliedIndex) {
    return false;
  }
  UrlWithTitle* item = getSchemeAt(index);
  if (item == nullptr) {
    return false;
  }
  IParameter* scheme = getSchemeParameter();
  // Loading comes before any bookkeeping, so that failure can return with the settings and the
  // applied index untouched.
  if (QELGetCommandTable()->loadCommands(*item, ICommandTable::kApplyScheme) != kResultOk) {
    // Only a scheme that is in force is remembered; the selector goes back
    // to the one that is.
    if (scheme != nullptr) {
      scheme->setValue(indexValue(appliedIndex), false);
    }
    return false;
  }
  if (Attributes* settings = commandSettings()) {
    settings->setStringValue(AppIds::scheme, item->getTitle());
  }
  if (scheme != nullptr) {
    scheme->setValue(indexValue(index), false);
  }
  appliedIndex = index;
  modified = false;
  return true;
}

bool CommandSchemeOption::paramChanged(IParameter* parameter) {
  if (parameter == nullptr || parameter->getTag() != kSchemeTag) {
    return false;
  }
  // Compared with the applied index, so picking 1 and then going back to an applied 0 clears the
  // mark again.
  modified = getSelectedScheme() != appliedIndex;
  signalChanged();
  return true;
}

bool CommandSchemeOption::apply() {
  applyScheme(getSelectedScheme());
  return UserOption::apply();
}

void CommandSchemeOption::reset() {
  UserOption::reset();
  if (IParameter* scheme = getSchemeParameter()) {
    // The base class knows nothing of the applied index, so the selector is put back here.
    scheme->setValue(indexValue(appliedIndex), false);
  }
}

}  // namespace QEL
