// MessageBodyDocument: the message the body benchmarks decode and encode, a
// device's preset list of about 1 MB of JSON, in the four body codes.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/storage/messagebody.h"

class MessageBodyDocument {
 public:
  static constexpr size_t kJsonSize = size_t(1) << 20;
  static constexpr uint32_t kCodes[] = {QEL::MessageBody::kJson, QEL::MessageBody::kUBJson,
                                        QEL::MessageBody::kCompressedJson, QEL::MessageBody::kCompressedUBJson};

  // Made on first use and kept: building it is no part of any measurement.
  static const MessageBodyDocument& instance();

  // "JM", "UB", "ZM", "ZB".
  static const char* codeName(uint32_t code);

  const nlohmann::json& value() const { return document; }
  const std::vector<uint8_t>& payload(uint32_t code) const;
  // A body over the payload of the code, as the network library hands it over.
  QEL::MessageBody body(uint32_t code) const;

 private:
  MessageBodyDocument();

  nlohmann::json document;
  std::vector<uint8_t> json;
  std::vector<uint8_t> ubjson;
  std::vector<uint8_t> compressedJson;
  std::vector<uint8_t> compressedUBJson;
};
