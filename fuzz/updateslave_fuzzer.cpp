// "UpdateSlave" answers as a cascadable device sends them: the first byte
// picks the format code (or one that is none of them), the second whether
// the record claims its full size, the rest is the payload, fed as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controlpanels/slavemessages.h"
#include "foundation/text/mutablecstring.h"
#include "quietdebugoutput.h"

namespace {

constexpr uint32_t kFormatCodes[] = {
    Deziv::MessageBody::kJson,
    Deziv::MessageBody::kUbjson,
    Deziv::MessageBody::kCompressedJson,
    Deziv::MessageBody::kCompressedUbjson,
    0x4B41,  // 'KA': a record of another kind
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > INT32_MAX) {
    return 0;
  }
  // A copy the size of the payload, so reading one byte past it is caught.
  std::vector<uint8_t> payload(data + 2, data + size);

  Deziv::MessageBody body;
  body.header.code = kFormatCodes[data[0] % 5];
  body.header.size = (data[1] & 1) != 0 ? sizeof(Deziv::MessageBody) : sizeof(Deziv::NetworkRecordHeader);
  body.header.sender = 42;
  body.data = payload.empty() ? nullptr : payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());

  Gearbay::SlaveMessages::MasterReference master;
  if (Gearbay::SlaveMessages::readUpdateSlave(&body.header, master)) {
    if (master.sender != 42) {
      __builtin_trap();
    }
    QEL::MutableCString::fromString(master.masterKey, QEL::kEncodingUtf8);
  }
  return 0;
}
