// The device server of an amplifier that speaks the message protocol: bodies
// as compressed JSON ('ZM'), clients dropped after 6 seconds of silence, and
// the device's connection kept running while anyone watches.
#pragma once

#include "core/server/deviceserver.h"

class CorvelMessageDeviceServer : public DeviceServer {
 public:
  static constexpr int32_t kClientTimeoutMs = 6000;

  explicit CorvelMessageDeviceServer(DeviceServerDevice& device, Deziv::NetworkManagerInterface* network = nullptr,
                                     Deziv::FileTransferManagerInterface* fileTransfers = nullptr);

  // Starts the device's connection when the first client arrives and stops
  // it when the last one leaves.
  void clientsChanged() override;
};
