// Message bodies as a client writes and reads them: JSON ('JM'), UBJSON
// ('UB'), and both as zlib streams ('ZM', 'ZB').
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "deviceclient/clientrecords.h"

namespace DeviceClient {

// The body's data for a message in the code's format; empty for a code that
// is no body code.
Bytes encodeBodyData(const nlohmann::ordered_json& message, uint32_t code);
// The message, or nothing when the data does not decode in the code's format.
std::optional<nlohmann::ordered_json> decodeBodyData(const uint8_t* data, size_t size, uint32_t code);

// zlib stream with header, window 15.
Bytes deflateData(const Bytes& plain);
std::optional<Bytes> inflateData(const uint8_t* data, size_t size);

}  // namespace DeviceClient
