// Where the bulk sub-device learns which physical device it belongs to: the
// audio device's container id text (the brace form of a GUID, UTF-8). The
// audio device's driver-API handle answers it.
#pragma once

#include <string>

#include "sdk/base/tlstatus.h"

namespace korsdk {

class ContainerIdSource {
 public:
  virtual TLSTATUS GetContainerIdUtf8(std::string& containerId) = 0;

 protected:
  ~ContainerIdSource() = default;
};

}  // namespace korsdk
