/*
 * Keeps the device's connection in step with the number of subscribed clients. The base calls
 * clientsChanged after it has changed its list, so clientCount is already the new number here.
 */
#include "core/server/corvelmessagedeviceserver.h"

#include "core/data/coremessagebody.h"

CorvelMessageDeviceServer::CorvelMessageDeviceServer(DeviceServerDevice& device,
                                                     Deziv::NetworkManagerInterface* network,
                                                     Deziv::FileTransferManagerInterface* fileTransfers)
    : DeviceServer(device, kCoreBodyCompressedJson, kClientTimeoutMs, network, fileTransfers) {}

void CorvelMessageDeviceServer::clientsChanged() {
  DeviceServerConnection* connection = device().connection();
  if (!connection) return;
  if (clientCount() > 0) {
    // The isActive test keeps further clients from starting a running connection again.
    if (device().isAvailable() && !connection->isActive()) connection->start();
  } else if (device().isAvailable() && connection->isActive()) {
    connection->stop();
  }
}
