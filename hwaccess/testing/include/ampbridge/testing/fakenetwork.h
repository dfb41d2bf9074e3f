// Stand-ins for the network library's managers that keep what a server sends
// and tells them, for tests of the server alone.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "deziv/networkmanager.h"
#include "deziv/testing/nullnetworkmanager.h"

namespace servertest {

struct SentRecord {
  Deziv::NetworkRecordHeader header{};
  std::vector<uint8_t> bytes;  // the whole record
  std::vector<uint8_t> data;   // a body's data

  bool isBody() const { return Deziv::MessageBody::isBodyCode(header.code); }
  // The body's tree (empty for another record).
  std::string id() const {
    CoreMessageAttributes tree;
    decode(tree);
    return std::string(tree.getString("id"));
  }
  // The pointer inside bytes is still the sender's and may be dead by now, so a body is rebuilt
  // around the copied data.
  void decode(CoreMessageAttributes& tree) const {
    CoreMessageBody body;
    body.code = header.code;
    body.sender = header.sender;
    body.receiver = header.receiver;
    body.data = data.data();
    body.dataSize = int32_t(data.size());
    decodeMessageBody(tree, body);
  }
  template <typename T>
  T as() const {
    T record{};
    // A record shorter than T leaves the rest zero: 24 bytes read as a 32-byte T keep its last 8
    // at zero. A longer one is cut.
    std::memcpy(&record, bytes.data(), std::min(sizeof record, bytes.size()));
    return record;
  }
};

class FakeNetworkManager final : public Deziv::Testing::NullNetworkManager {
 public:
  int32_t handleRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader* record) override {
    defaultHandled.push_back(record->code);
    return Deziv::kNotHandled;
  }
  int32_t send(const Deziv::NetworkRecordHeader* record, int32_t) override {
    ++sentCount;
    // Dropped records still count and still report success to the sender.
    if (!keep) return 0;
    SentRecord sent;
    sent.header = *record;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    // The header's size covers the record alone; a body's data lies elsewhere and is copied
    // separately below.
    sent.bytes.assign(bytes, bytes + record->size);
    if (sent.isBody()) {
      const auto* body = reinterpret_cast<const Deziv::MessageBody*>(record);
      const auto* data = static_cast<const uint8_t*>(body->data);
      if (data) sent.data.assign(data, data + body->dataSize);
    }
    sent_.push_back(std::move(sent));
    return 0;
  }
  // Just one identifier can be remote; with the default of -1, clients with non-negative
  // identifiers are local.
  int32_t isNetworkClient(int32_t clientId) override { return clientId == remoteClient ? 1 : 0; }

  // What was sent since the last take.
  std::vector<SentRecord> take() { return std::exchange(sent_, {}); }

  int32_t remoteClient = -1;
  bool keep = true;  // false: only count what is sent
  int64_t sentCount = 0;
  std::vector<uint32_t> defaultHandled;

 private:
  std::vector<SentRecord> sent_;
};

class FakeFileTransferManager final : public Deziv::FileTransferManagerInterface {
 public:
  int32_t handleRecord(Deziv::NetworkConnection*, const Deziv::NetworkRecordHeader* record) override {
    handled.push_back(record->code);
    return 0;
  }
  int32_t reserved1() override { return 0; }
  int32_t reserved2() override { return 0; }
  int32_t reserved3() override { return 0; }
  void endClientTransfers(int32_t clientId, int32_t flag) override { ended.emplace_back(clientId, flag); }

  std::vector<uint32_t> handled;
  std::vector<std::pair<int32_t, int32_t>> ended;
};

}  // namespace servertest
