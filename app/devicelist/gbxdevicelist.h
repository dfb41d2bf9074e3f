// The device list page: the content of the application window, a component
// under the root named as its skin's controller. It lists the servers of the
// network library as control panels: the application starts its listener
// after the library and stops it before the library is let go.
#pragma once

#include "ampmanager/corvelcontrolpanelmanager.h"

namespace Gearbay {

class GBXDeviceList : public CorvelControlPanelManager {
  QEL_DECLARE_CLASS(GBXDeviceList)

 public:
  static constexpr const char* kName = CorvelControlPanelManager::kName;

  // The process-wide page, made on the first call and added to the root
  // component; no reference is added.
  static GBXDeviceList* instance();
  static GBXDeviceList* existing();

  GBXDeviceList();

 protected:
  ~GBXDeviceList() override;
};

}  // namespace Gearbay
