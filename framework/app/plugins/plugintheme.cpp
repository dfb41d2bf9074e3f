/*
 * Looks an image up in the current theme, then in the application's; the constructor picks both
 * and retains neither.
 */
#include "app/plugins/plugintheme.h"

#include "app/components/rootcomponent.h"
#include "foundation/object/object.h"

namespace QEL {

PlugInThemes::PlugInThemes() {
  IThemeManager* manager = QELGetThemeManager();
  current = manager != nullptr ? manager->getCurrentTheme() : nullptr;
  // The fall-back stays null too, so findImage then answers null for every name.
  if (current == nullptr) {
    return;
  }
  ITheme* application = RootComponent::instance().getTheme();
  if (application != nullptr && !isSameObject(application, current)) {
    fallback = application;
  }
}

IImage* PlugInThemes::findImage(const char* name) const {
  IImage* image = current != nullptr ? current->getImage(name) : nullptr;
  if (image == nullptr && fallback != nullptr) {
    image = fallback->getImage(name);
  }
  return image;
}

}  // namespace QEL
