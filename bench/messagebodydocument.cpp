/*
 * Builds one synthetic preset list with nlohmann-json and keeps it as a tree and as four byte
 * payloads: JSON text, UBJSON, and the zlib-compressed forms of those two. The first call of
 * instance() does this work, and nothing changes the object afterwards. Callers pick a payload by
 * code, as the byte vector or through body(), which wraps the same bytes without copying them.
 */
#include "messagebodydocument.h"

#include <string>

#include "zlibcodec.h"

namespace {

// The index alone decides the content, so each run builds the same data. The gain repeats after 50
// presets: index 53 gives -12.5 + 3 * 0.5 = -11.0.
nlohmann::json makePreset(int index) {
  nlohmann::json curve = nlohmann::json::array();
  for (int point = 0; point < 8; ++point) {
    curve.push_back(index * 8 + point);
  }
  return {
      {"index", index},
      {"name", "Preset " + std::to_string(index)},
      {"gain", -12.5 + (index % 50) * 0.5},
      {"enabled", index % 3 != 0},
      {"tags", {"clean", "crunch", "lead"}},
      {"curve", curve},
  };
}

}  // namespace

const MessageBodyDocument& MessageBodyDocument::instance() {
  static const MessageBodyDocument document;
  return document;
}

const char* MessageBodyDocument::codeName(uint32_t code) {
  switch (code) {
    case QEL::MessageBody::kJson:
      return "JM";
    case QEL::MessageBody::kUBJson:
      return "UB";
    case QEL::MessageBody::kCompressedJson:
      return "ZM";
    case QEL::MessageBody::kCompressedUBJson:
      return "ZB";
    default:
      return "??";
  }
}

MessageBodyDocument::MessageBodyDocument() {
  document = {{"id", "UpdateSlave"}, {"slave", 3}, {"firmware", "2.14.0"}};
  nlohmann::json presets = nlohmann::json::array();
  // Presets grow by the same amount each, so one tells how many make 1 MB.
  const size_t presetSize = makePreset(100000).dump().size() + 1;
  // The sample with index 100000 takes 167 bytes with its comma, so 6279 presets are made. Their
  // shorter indexes leave the text somewhat under kJsonSize.
  for (int index = 0; static_cast<size_t>(index) * presetSize < kJsonSize; ++index) {
    presets.push_back(makePreset(index));
  }
  document["presets"] = std::move(presets);

  const std::string text = document.dump();
  json.assign(text.begin(), text.end());
  ubjson = nlohmann::json::to_ubjson(document);
  compressedJson = ZlibCodec::compress(json);
  compressedUBJson = ZlibCodec::compress(ubjson);
}

const std::vector<uint8_t>& MessageBodyDocument::payload(uint32_t code) const {
  switch (code) {
    case QEL::MessageBody::kUBJson:
      return ubjson;
    case QEL::MessageBody::kCompressedJson:
      return compressedJson;
    case QEL::MessageBody::kCompressedUBJson:
      return compressedUBJson;
    default:
      return json;
  }
}

// The body borrows its bytes from the static instance, so they stay valid after the call.
QEL::MessageBody MessageBodyDocument::body(uint32_t code) const {
  const std::vector<uint8_t>& bytes = payload(code);
  QEL::MessageBody body;
  body.formatCode = code;
  // The reader only reads the payload.
  body.data = const_cast<uint8_t*>(bytes.data());
  body.dataSize = static_cast<int32_t>(bytes.size());
  return body;
}
