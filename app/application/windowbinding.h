// What the application's windows show of the application: the values of
// the components that forms are made with, and the device list page's rows
// (each item's parameters by name, its update button as the row's action).
// It reads them again on the page's and the updater's changes.
#pragma once

#include <vector>

#include "foundation/object/object.h"
#include "qel/windowpresenter.h"

namespace QEL {
class IParameter;
}

namespace Gearbay {

class GBXDeviceList;
class NetworkItem;

class WindowBinding final : public QEL::Object, public QEL::IViewBinding {
 public:
  // The list of the page's items as forms name it.
  static constexpr const char* kDeviceList = "devices";

  // page: not retained; stop() before it goes.
  WindowBinding(GBXDeviceList& page, QEL::IWindowPresenter& presenter);

  // Stops watching the page and the updater.
  void stop();

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  int getText(QEL::IUnknown* controller, const char* param, char* text, int size) override;
  int countRows(QEL::IUnknown* controller, const char* list) override;
  int getCell(QEL::IUnknown* controller, const char* list, int row, const char* column, char* text,
              int size) override;
  bool isActionEnabled(QEL::IUnknown* controller, const char* list, int row, const char* action) override;
  void runAction(QEL::IUnknown* controller, const char* list, int row, const char* action) override;
  // A parameter of the component (the page's instruction screen).
  void setValue(QEL::IUnknown* controller, const char* param, int64_t value) override;

  // The column of a row that tells why its update button is greyed.
  static constexpr const char* kUpdateHint = "updateHint";

  void notify(QEL::ISubject* subject, QEL::IMessage* message) override;

 private:
  ~WindowBinding() override;

  QEL::IParameter* rowParameter(QEL::IUnknown* controller, const char* list, int row, const char* name) const;
  void watchUpdater();
  void forgetShownRows();

  GBXDeviceList* page;  // null once stopped
  QEL::IWindowPresenter& presenter;
  QEL::ISubject* watchedUpdater = nullptr;
  bool refreshPosted = false;
  // The items in the order the windows last counted them, retained: a row's
  // button pressed before the windows read a changed list again still means
  // the device it was drawn for, never the one that moved into its place.
  std::vector<NetworkItem*> shownRows;
};

}  // namespace Gearbay
