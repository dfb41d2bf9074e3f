// The one enumerator of each family, as callers outside the SDK reach it.
// The SDK keeps owning every enumerator; a caller never deletes one.
#pragma once

#include <cstdint>

#include "sdk/enumeration/deviceenumeratorinterface.h"

namespace korsdk {

// Made on the first request for its family, from whichever thread asks first
// (the others wait for it), and kept until the library unloads: the pad
// controllers (7) and the driver-API families (10 to 13). Null for any other
// family. Family 12 is the same object the plug-in's device source of that
// family uses.
DeviceEnumeratorInterface* getFamilyEnumerator(int32_t familyId);

}  // namespace korsdk
