// What a device server needs of the device that owns it.
#pragma once

// The device's connection to its hardware, started while clients watch.
class DeviceServerConnection {
 public:
  virtual bool isActive() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;

 protected:
  ~DeviceServerConnection() = default;
};

class DeviceServerDevice {
 public:
  virtual const char* deviceName() = 0;
  virtual const char* deviceIdentifier() = 0;
  virtual bool isAvailable() = 0;
  // True when the device does not want its state saved now.
  virtual bool declinesStateSave() = 0;
  // Null while the device has none.
  virtual DeviceServerConnection* connection() = 0;

 protected:
  ~DeviceServerDevice() = default;
};
