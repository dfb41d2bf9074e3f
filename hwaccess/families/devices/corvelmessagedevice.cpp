/*
 * Ties an amplifier's HID channel, its message transport and its network server into one lifetime.
 * Activation connects the transport to the adapter's channel and switches the server on;
 * deactivation first aborts the registered update, then disconnects both. An update job built here
 * shares that transport, and updateAbort_ points at the job to stop, guarded by the family's lock
 * because more than one thread touches it.
 */
#include "families/devices/corvelmessagedevice.h"

#include <cstdio>

#include "core/server/corvelmessagedeviceserver.h"

using namespace Gearbay::Host;

namespace {

// Compares only which member of the message is set, not its fields, so two messages of one type
// match even when their contents differ.
bool sameKind(const BootloaderMessage& a, const BootloaderMessage& b) { return a.type_case() == b.type_case(); }

}  // namespace

CorvelMessageDevice::CorvelMessageDevice(const DeviceInfoRecord& record, CoreObjectList* family,
                                         Deziv::NetworkManagerInterface* network,
                                         Deziv::FileTransferManagerInterface* fileTransfers)
    : HardwareDevice(record, family),
      transport_(std::make_unique<bootloader::BootloaderTransport>()),
      productName_(record.productName) {
  transport_->setSameKind(&sameKind);
  server_ = new CorvelMessageDeviceServer(*this, network, fileTransfers);
  server_->setSampleRate(44100.0f);
  updateFlags_ |= kPowerCycleAfterUpdate;
  settleMillis_ = 0;
}

CorvelMessageDevice::~CorvelMessageDevice() {
  // The base's close cannot reach this class's setActive any more once this
  // destructor has run: close while the server and transport still exist.
  close();
  server_->destroy();
  server_ = nullptr;
  transport_->SetAdapter(nullptr);
  transport_.reset();
}

DeviceServer* CorvelMessageDevice::server() { return server_; }

void CorvelMessageDevice::step() {
  HardwareDevice::step();
  transport_->Step();
}

void CorvelMessageDevice::setActive(bool active) {
  if (active) {
    reloadParameters();
    transport_->SetAdapter(adapter_ != nullptr ? adapter_->channel() : nullptr);
    server_->setSampleRate(currentSampleRate());
    if (!needsAttention()) server_->restoreState();
    server_->activate(true);
    transport_->QueueDeviceDetect();
    transport_->setConnecting();
  } else {
    // The running update learns that its device is gone before its requests
    // lose their channel, so it ends as aborted rather than as a failed send.
    {
      // Holding the lock from the null check through Abort keeps the job from unregistering in
      // between, which would leave this call with a stale pointer.
      CoreScopedLock guard(familyLock());
      if (updateAbort_ != nullptr) updateAbort_->Abort();
    }
    parameters_.clear();
    transport_->SetAdapter(nullptr);
    server_->activate(false);
  }
}

namespace {

::Version versionOf(uint32_t packed) {
  ::Version version;
  // Major takes the top 8 bits, minor the next 8 and patch the low 16: 0x02050001 becomes 2.5.1.
  version.set_major(packed >> 24);
  version.set_minor((packed >> 16) & 0xFF);
  version.set_patch(packed & 0xFFFF);
  return version;
}

}  // namespace

FirmwareJob* CorvelMessageDevice::createUpdateJob() {
  bootloader::DfuThread::Settings settings;
  {
    // Covers only the copying of the settings; the lock is released before the job is built.
    CoreScopedLock guard(familyLock());
    // A later section of a kind stands for the kind.
    for (const FirmwareSection& section : model_->sections) {
      if (section.index == FirmwareSection::kApplication) settings.applicationVersion = versionOf(section.version);
      if (section.index == FirmwareSection::kFootswitch) settings.footswitchVersion = versionOf(section.version);
    }
    settings.crcInLastPacket = crcInLastPacket_;
    settings.presetCount = presetCount_;
  }
  return new bootloader::DfuThread(*transport_, std::move(settings), this);
}

void CorvelMessageDevice::registerUpdateAbort(bootloader::DfuThread* job) {
  CoreScopedLock guard(familyLock());
  updateAbort_ = job;
}

void CorvelMessageDevice::unregisterUpdateAbort(bootloader::DfuThread* job) {
  CoreScopedLock guard(familyLock());
  // A newer job may have taken the slot since. Clearing it only on a match keeps an older job's
  // departure from leaving the newer one without an abort.
  if (updateAbort_ == job) updateAbort_ = nullptr;
}

void CorvelMessageDevice::getFirmwareInfo(FirmwareInfoRequest* request) {
  for (const FirmwareSection& section : model_->sections) {
    // The first section with this flag decides; with none, the request's availableVersion stays as
    // the caller left it.
    if (!(section.flags & FirmwareSection::kComparedVersion)) continue;
    std::snprintf(request->availableVersion, sizeof(request->availableVersion), "%u.%u.%u", section.version >> 24,
                  (section.version >> 16) & 0xFF, section.version & 0xFFFF);
    return;
  }
}
