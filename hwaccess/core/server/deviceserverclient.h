// One subscribed client of a device server, as its "Subscribe" described it.
#pragma once

#include <cstdint>

#include "core/runtime/corename.h"
#include "deziv/interfaces.h"

struct DeviceServerClient : Deziv::NetworkClientRecord {
  bool networkClient = false;  // the network library says it is on another computer
  bool wanConnection = false;
  int32_t encoding = 0;
  CoreName64 name;
  CoreName64 internalName;
  CoreName64 type;
  CoreName64 identifier;
  CoreName64 description;
  CoreName64 options;
};
