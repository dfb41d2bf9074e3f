// FirmwareUpdateTask: one queued update of a bus device. It runs on the
// updater's worker thread, where it calls the device's update and reports
// the start, each progress record and the result by posting messages to
// the updater; it touches nothing else.
#pragma once

#include "foundation/messaging/message.h"
#include "hostinterfaces/firmwareprogress.h"
#include "qel/refcountedobject.h"
#include "qel/threadpool.h"

namespace Gearbay {

class BusDevice;

// A progress record carried from the worker thread to the main thread as
// the argument of "updateProgress".
class FirmwareProgressArgument : public QEL::MessageArgument {
 public:
  static constexpr uint32_t kTag = 0x46507267;  // 'FPrg'

  // The name may fill its whole field without a terminating zero: it is
  // read within the field's size, so no character of it is overwritten.
  explicit FirmwareProgressArgument(const Host::FirmwareProgress& record) : progress(record) {}

  const uint32_t tag = kTag;
  Host::FirmwareProgress progress;

 protected:
  ~FirmwareProgressArgument() override = default;
};

class FirmwareUpdateTask final : public QEL::RefCountedObject<QEL::IThreadTask>,
                                 private Host::FirmwareProgressInterface {
 public:
  // Holds a reference to the bus device; the updater must outlive the task
  // (it joins its worker before it goes).
  FirmwareUpdateTask(QEL::IObserver* updater, BusDevice* busDevice);

  void run() override;

 private:
  ~FirmwareUpdateTask() override;

  void beginUpdate() override;
  void updateProgress(const Host::FirmwareProgress* progress) override;
  void endUpdate(int32_t result) override;

  QEL::IObserver* const updater;
  BusDevice* const busDevice;
};

}  // namespace Gearbay
