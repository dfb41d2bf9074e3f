/*
 * Turns a JSON message into the bytes of a message body and back, with the code choosing JSON text
 * or UBJSON and whether zlib wraps it. Encoding serialises first and compresses last; decoding
 * inflates first and parses last. An unknown code gives empty bytes one way and nullopt the other.
 */
#include "deviceclient/bodycodec.h"

#include <zlib.h>

#include <string>

namespace DeviceClient {

Bytes deflateData(const Bytes& plain) {
  uLongf capacity = compressBound(uLong(plain.size()));
  Bytes packed(capacity);
  if (compress2(packed.data(), &capacity, plain.data(), uLong(plain.size()), Z_BEST_SPEED) != Z_OK) {
    return {};
  }
  // compress2 has replaced the estimate in capacity with the real packed length. Even empty input
  // packs into a few bytes, so an empty result means failure.
  packed.resize(capacity);
  return packed;
}

std::optional<Bytes> inflateData(const uint8_t* data, size_t size) {
  z_stream stream{};
  // 15 window bits expect the zlib header and checksum that compress2 writes; raw deflate data
  // ends in an error.
  if (inflateInit2(&stream, 15) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = uInt(size);
  Bytes plain;
  int result = Z_OK;
  // Z_OK means there may be more: 40000 plain bytes arrive as 16384, 16384 and 7232.
  while (result == Z_OK) {
    uint8_t chunk[16384];
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    result = inflate(&stream, Z_NO_FLUSH);
    plain.insert(plain.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
    if (result == Z_BUF_ERROR && stream.avail_in == 0) {
      break;  // truncated
    }
  }
  inflateEnd(&stream);
  // What was inflated before an error or a premature end is dropped, not returned as a shorter
  // body.
  if (result != Z_STREAM_END) {
    return std::nullopt;
  }
  return plain;
}

Bytes encodeBodyData(const nlohmann::ordered_json& message, uint32_t code) {
  switch (code) {
    case Deziv::MessageBody::kJson: {
      std::string text = message.dump();
      return Bytes(text.begin(), text.end());
    }
    case Deziv::MessageBody::kUbjson:
      return nlohmann::ordered_json::to_ubjson(message);
    case Deziv::MessageBody::kCompressedJson: {
      std::string text = message.dump();
      return deflateData(Bytes(text.begin(), text.end()));
    }
    case Deziv::MessageBody::kCompressedUbjson:
      return deflateData(nlohmann::ordered_json::to_ubjson(message));
    default:
      return {};
  }
}

std::optional<nlohmann::ordered_json> decodeBodyData(const uint8_t* data, size_t size, uint32_t code) {
  Bytes plain;
  bool compressed = code == Deziv::MessageBody::kCompressedJson || code == Deziv::MessageBody::kCompressedUbjson;
  if (compressed) {
    auto inflated = inflateData(data, size);
    if (!inflated) {
      return std::nullopt;
    }
    plain = std::move(*inflated);
  } else {
    plain.assign(data, data + size);
  }
  // The parsers throw on broken or empty input; callers get nullopt instead.
  try {
    if (code == Deziv::MessageBody::kJson || code == Deziv::MessageBody::kCompressedJson) {
      return nlohmann::ordered_json::parse(plain.begin(), plain.end());
    }
    if (code == Deziv::MessageBody::kUbjson || code == Deziv::MessageBody::kCompressedUbjson) {
      return nlohmann::ordered_json::from_ubjson(plain);
    }
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

}  // namespace DeviceClient
