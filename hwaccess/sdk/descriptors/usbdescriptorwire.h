// The SDK reads the standard descriptors of USB 2.0 chapter 9 as the USB kit
// defines them, under the SDK's own name for them.
#pragma once

#include <usbkit/descriptors.h>

namespace korsdk {
namespace usbwire = usbkit::descriptor;
}  // namespace korsdk
