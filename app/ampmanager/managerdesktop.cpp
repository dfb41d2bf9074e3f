/*
 * Hands out one shared desktop object, built on the first call and kept until the process ends,
 * whose functions do nothing.
 */
#include "ampmanager/managerdesktop.h"

namespace Gearbay {

namespace {

class GuiManagerDesktop final : public IManagerDesktop {
 public:
  void showPage(const char*) override {}
  void setConnectionActivity(int) override {}
  void openApplicationSettings() override {}
};

}  // namespace

IManagerDesktop& guiManagerDesktop() {
  static GuiManagerDesktop desktop;
  return desktop;
}

}  // namespace Gearbay
