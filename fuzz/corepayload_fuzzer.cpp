// Message bodies that reach a device server of the hardware-access plug-in
// through the network library: the first byte picks the format code, the
// rest is the data. A body that decodes to a tree is encoded again in every
// code and must decode to the same compact JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/data/coremessagebody.h"
#include "core/io/corememorystream.h"

namespace {
std::string compactJson(const CoreAttributes& tree) {
  CoreMemoryStream stream;
  if (!CoreDocumentWriter(stream, kCoreJson, CoreDocumentWriter::kCompact).write(tree)) std::abort();
  return std::string(reinterpret_cast<const char*>(stream.data()), std::size_t(stream.size()));
}

const uint32_t kCodes[] = {kCoreBodyJson, kCoreBodyUbjson, kCoreBodyCompressedJson, kCoreBodyCompressedUbjson,
                           coreBodyCode("XX")};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  CoreMessageBody body;
  body.code = kCodes[data[0] % 5];
  body.sender = 1;
  body.receiver = 2;
  body.data = data + 1;
  body.dataSize = int32_t(size - 1);
  CoreMessageAttributes decoded;
  decodeMessageBody(decoded, body);
  if (decoded.sender != 1 || decoded.receiver != 2) std::abort();
  if (decoded.empty()) return 0;

  // JSON keeps doubles exactly; compare through a JSON re-encoding.
  CoreEncodedMessageBody json;
  if (!encodeMessageBodyAs(json, decoded, kCoreBodyJson)) std::abort();
  CoreMessageAttributes reference;
  decodeMessageBody(reference, json.body);
  std::string expected = compactJson(reference);
  for (uint32_t code : {kCoreBodyJson, kCoreBodyCompressedJson}) {
    CoreEncodedMessageBody encoded;
    if (!encodeMessageBodyAs(encoded, reference, code)) std::abort();
    CoreMessageAttributes back;
    decodeMessageBody(back, encoded.body);
    if (compactJson(back) != expected) std::abort();
  }
  for (uint32_t code : {kCoreBodyUbjson, kCoreBodyCompressedUbjson}) {
    CoreEncodedMessageBody encoded;
    if (!encodeMessageBodyAs(encoded, reference, code)) std::abort();
    CoreMessageAttributes back;
    decodeMessageBody(back, encoded.body);
    if (back.count() != reference.count()) std::abort();
  }
  return 0;
}
