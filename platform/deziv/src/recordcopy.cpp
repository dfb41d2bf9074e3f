/*
 * Makes a deep copy of a variable-sized record and of the separate data a message body points to.
 * assign() checks the sizes and stores both; record() then joins them again before handing the
 * copy out.
 */
#include "recordcopy.h"

#include <cstring>

namespace Deziv {

bool RecordCopy::assign(const NetworkRecordHeader* record) {
  if (record == nullptr || record->size < sizeof(NetworkRecordHeader)) {
    return false;
  }
  bool isBody = MessageBody::isBodyCode(record->code);
  if (isBody) {
    // The size must cover a whole MessageBody before dataSize and data may be read.
    if (record->size < sizeof(MessageBody)) {
      return false;
    }
    const auto* body = reinterpret_cast<const MessageBody*>(record);
    if (body->dataSize < 0 || (body->dataSize > 0 && body->data == nullptr)) {
      return false;
    }
    const auto* from = static_cast<const uint8_t*>(body->data);
    data_.assign(from, from + body->dataSize);
  }
  // Rounds up to whole 8-byte words: a 20-byte record takes (20 + 7) / 8 = 3 words, the last one
  // padded with zeros.
  bytes_.assign((record->size + 7) / 8, 0);
  std::memcpy(bytes_.data(), record, record->size);
  isBody_ = isBody;
  return true;
}

const NetworkRecordHeader* RecordCopy::record() {
  // The copied bytes still hold the sender's pointer, which may be freed by now. Setting it on
  // each call also keeps it right after this object has been moved.
  if (isBody_) {
    auto* body = reinterpret_cast<MessageBody*>(bytes_.data());
    body->data = data_.empty() ? nullptr : data_.data();
  }
  return reinterpret_cast<const NetworkRecordHeader*>(bytes_.data());
}

}  // namespace Deziv
