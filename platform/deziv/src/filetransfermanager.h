// File transfers between servers and clients. An in-process client reads the
// files itself, so no transfer is ever under way: records are left to their
// sender and ending a client's transfers has nothing to end.
#pragma once

#include "deziv/networkmanager.h"

namespace Deziv {

class FileTransferManager final : public FileTransferManagerInterface {
 public:
  static FileTransferManager& instance();

  int32_t handleRecord(NetworkConnection* connection, const NetworkRecordHeader* record) override;
  int32_t reserved1() override { return 0; }
  int32_t reserved2() override { return 0; }
  int32_t reserved3() override { return 0; }
  void endClientTransfers(int32_t clientId, int32_t flag) override;
};

}  // namespace Deziv
