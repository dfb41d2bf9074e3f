/*
 * Answers a family's interface request by writing through the caller's own out pointer, so a
 * caller that presets its variable can tell "answered null" from "not answered".
 */
#include "hostservices.h"

#include "hostinterfaces/fourcc.h"
#include "simplebusdevicehub.h"
#include "usbhidservice.h"

namespace Gearbay {

void HostServices::getValue(Host::ValueRequest* request) {
  auto* asked = Host::requestAs<Host::InterfaceRequest>(request, Host::kInterfaceRequestKind);
  if (asked == nullptr || asked->out == nullptr) {
    return;
  }
  if (asked->code == Host::kMIOHCode || asked->code == Host::kDScHCode) {
    *asked->out = nullptr;
    return;
  }
  if (asked->code == Host::kUsbHidManagerCode) {
    if (UsbHidStaticsInterface* service = hub_.hidService()) {
      *asked->out = service->getManager();
    }
  }
}

}  // namespace Gearbay
