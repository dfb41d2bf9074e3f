/*
 * Turns down every record, a null one as an invalid argument, and keeps no state between calls, so
 * their order does not matter.
 */
#include "filetransfermanager.h"

namespace Deziv {

FileTransferManager& FileTransferManager::instance() {
  static auto* manager = new FileTransferManager;
  return *manager;
}

int32_t FileTransferManager::handleRecord(NetworkConnection* /*connection*/, const NetworkRecordHeader* record) {
  return record == nullptr ? kInvalidArgument : kNotHandled;
}

void FileTransferManager::endClientTransfers(int32_t, int32_t) {}

}  // namespace Deziv
