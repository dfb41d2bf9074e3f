#pragma once

#include <string>
#include <string_view>

#include "usbkit/guid.h"
#include "usbkit/status.h"

namespace usbkit {

std::string guidText(const Guid& guid);
// Exactly the brace form; hexadecimal letters of either case.
Status parseGuidText(std::string_view text, Guid* guid);

}  // namespace usbkit
