// A stand-in for the HID service plug-in: a class factory offering "USB
// Support" whose statics object hands out a manager that may offer a USB
// change watch over a descriptor the test makes readable.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "devices/usbhidservice.h"
#include "hostinterfaces/valuerequest.h"
#include "qel/plugins.h"

namespace Gearbay::Testing {

// Readable while a change waits; service reads them all.
class FakeChangeWatch final : public UsbHidChangeWatchInterface {
 public:
  FakeChangeWatch() : descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~FakeChangeWatch() {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
  FakeChangeWatch(const FakeChangeWatch&) = delete;
  FakeChangeWatch& operator=(const FakeChangeWatch&) = delete;

  void raise() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(descriptor, &one, sizeof one);
  }

  int32_t getDescriptor() override { return descriptorAnswered; }
  int32_t service() override {
    ++serviced;
    uint64_t changes = 0;
    return read(descriptor, &changes, sizeof changes) == sizeof changes ? static_cast<int32_t>(changes) : 0;
  }

  int descriptor;
  int descriptorAnswered = descriptor;
  int serviced = 0;
};

// Answers only what the host asks of a manager; the families' operations fail.
class FakeHidManager final : public UsbHidManagerInterface {
 public:
  void setValue(Host::ValueRequest*) override {}
  uint32_t release() override { return 1; }
  int32_t init() override { return DevWatch::kHidNotInitialized; }
  int32_t exit() override { return DevWatch::kHidNotInitialized; }
  int32_t addObserver(DevWatch::UsbHidObserverInterface*, DevWatch::HidDeviceFilter) override {
    return DevWatch::kHidNotInitialized;
  }
  int32_t removeObserver(DevWatch::UsbHidObserverInterface*) override { return DevWatch::kHidNotInitialized; }
  int32_t openDevice(DevWatch::UsbHidDeviceInterface**, const DevWatch::HidDeviceId*) override {
    return DevWatch::kHidNotInitialized;
  }
  int32_t closeDevice(DevWatch::UsbHidDeviceInterface*) override { return DevWatch::kHidNotInitialized; }
  uint32_t releaseObject() override { return 1; }
  void getValue(Host::ValueRequest* request) override {
    auto* asked = Host::requestAs<Host::InterfaceRequest>(request, Host::kInterfaceRequestKind);
    if (asked != nullptr && asked->out != nullptr && asked->code == kUsbHidChangeWatchCode && offersWatch) {
      *asked->out = static_cast<UsbHidChangeWatchInterface*>(&watch);
    }
  }

  FakeChangeWatch watch;
  bool offersWatch = true;
};

// Registered with the plug-in manager by the test; onRelease runs on every
// release, so a test can look at the world as the service is let go.
class FakeHidService final : public UsbHidStaticsInterface, public QEL::IClassFactory {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return ++references; }
  uint32_t release() override {
    if (onRelease) {
      onRelease();
    }
    return --references;
  }
  UsbHidManagerInterface* getManager() override { return &manager; }

  QEL::tresult createInstance(const QEL::UID& classId, const QEL::UID& interfaceId, void** obj) override {
    *obj = nullptr;
    if (!(classId == kUsbSupportClassId) || !(interfaceId == UsbHidStaticsInterface::iid)) {
      return QEL::kNoInterface;
    }
    retain();
    *obj = static_cast<UsbHidStaticsInterface*>(this);
    return QEL::kResultOk;
  }
  void getVersion(QEL::PlugInVersionRecord&) const override {}
  int countClasses() const override { return 1; }
  bool getClassDescription(QEL::PlugInClassRecord& record, int index) const override {
    record = QEL::PlugInClassRecord{};
    record.classId = kUsbSupportClassId;
    return index == 0;
  }
  bool getClassAttributes(QEL::IAttributeList&, const QEL::UID&) override { return false; }

  void* managerAnswer() { return static_cast<UsbHidManagerInterface*>(&manager); }

  FakeHidManager manager;
  uint32_t references = 1;
  std::function<void()> onRelease;
};

}  // namespace Gearbay::Testing
