#pragma once

#include <cstdint>

#include "core/runtime/corename.h"
#include "core/runtime/corevector.h"
#include "families/interfaces/devicechannel.h"
#include "families/interfaces/firmwarejob.h"
#include "hostinterfaces/valuerequest.h"

class DeviceModelRecord;

// What a device source reports for one present device.
struct DeviceInfoRecord {
  // The description flags of a device on this computer's bus: their low four
  // bits are the interface type its server is published with.
  static constexpr int32_t kLocalDeviceFlags = 2;

  uint64_t typeId = 0;
  CoreName64 deviceId;  // identifies the physical device while it is present
  CoreName64 serial;
  CoreName64 productName;
  int32_t flags = kLocalDeviceFlags;
  int32_t installedVersion = 0;
  uint8_t keepOpenDuringUpdate = 0;
};

// Receives what the adapter's device reports (bits below).
class AdapterEventSink {
public:
  static constexpr uint32_t kSampleRateChanged = 0x1;
  static constexpr uint32_t kParametersChanged = 0x2;
  static constexpr uint32_t kStateChanged = 0x4;
  static constexpr uint32_t kOpened = 0x20;
  static constexpr uint32_t kClosed = 0x40;

  virtual void onAdapterEvent(uint32_t flags) = 0;

protected:
  ~AdapterEventSink() = default;
};

// The audio parameter lists of a device, in the driver's order.
struct AudioParameterLists {
  CoreVector<int32_t> bufferSizes{5};
  CoreVector<int32_t> sampleRates{5};
  CoreVector<CoreName32> clockSources{5};
  CoreVector<CoreName32> list2{5};
  CoreVector<CoreName32> list3{5};
  CoreVector<CoreName32> direction1Formats{5};
  CoreVector<CoreName32> direction0Formats{5};

  void clear() {
    bufferSizes.clear();
    sampleRates.clear();
    clockSources.clear();
    list2.clear();
    list3.clear();
    direction1Formats.clear();
    direction0Formats.clear();
  }
  bool empty() const {
    return bufferSizes.empty() && sampleRates.empty() && clockSources.empty() && direction1Formats.empty() &&
           direction0Formats.empty();
  }
};

// How a device object reaches its hardware while the device is present. The
// device owns its adapter and destroys it after closing it.
class DeviceAdapter {
public:
  virtual ~DeviceAdapter() = default;

  // 0 on success.
  virtual int32_t readInfo(DeviceInfoRecord* record) = 0;
  // Takes the model's name, rates and stream formats.
  virtual void configure(const DeviceModelRecord& model) = 0;
  virtual int32_t open(AdapterEventSink* sink) = 0;
  virtual void close() = 0;
  // true: gather what the device reported; false: deliver it to the sink.
  virtual void collectEvents(bool gather) = 0;
  virtual bool isBusy() = 0;

  // 0 when the settings were read.
  virtual int32_t readAudioSettings(Gearbay::Host::AudioSettingsRequest* settings) = 0;
  virtual int32_t applyAudioSettings(const Gearbay::Host::AudioSettingsRequest* settings) = 0;
  virtual void fillParameters(AudioParameterLists* lists) = 0;
  // The device hands over only whole records of their kind, so an adapter
  // needs no size check of its own.
  // 'AStr': 0, 1 or -1.
  virtual int32_t streamState() = 0;
  // 'PDId': fills the text, or leaves it as it is.
  virtual void readProductId(Gearbay::Host::ProductIdRequest* request) = 0;
  virtual void readClockStatus(Gearbay::Host::ClockStatusRequest* request, const char* clockSource) = 0;
  // 0 when the device knows the channel id; stores its channel value.
  virtual int32_t matchChannel(const char* channelId, int32_t* channelValue) = 0;

  // A new firmware job for this device, owned by the caller; null when the
  // adapter cannot update its device.
  virtual FirmwareJob* createUpdateJob() { return nullptr; }

  // The byte channel to the device, for adapters that carry one.
  virtual DeviceChannel* channel() { return nullptr; }
  // The device server's connection: set while clients are subscribed; the
  // sink hears kOpened or kClosed at once.
  virtual void markOpen() {}
  virtual void markClosed() {}
  virtual bool isOpenFlag() { return false; }
};
