// The firmware job of a message-protocol amplifier: sends an application
// image, a preset bank or a footswitch image to its bootloader through the
// device's transport, on a thread of its own per section.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "families/bootloader/transport/bootloadertransport.h"
#include "families/interfaces/firmwarejob.h"

namespace bootloader {

class DfuThread;

// Where a job's abort is kept while the job lives: the device, whose
// deactivation stops a running update.
class UpdateAbortSlot {
public:
  virtual void registerUpdateAbort(DfuThread* job) = 0;
  // Clears the slot only while it still holds this job.
  virtual void unregisterUpdateAbort(DfuThread* job) = 0;

protected:
  ~UpdateAbortSlot() = default;
};

class DfuThread final : public FirmwareJob, private BootloaderMessageListener {
public:
  struct Settings {
    Version applicationVersion;
    Version footswitchVersion;
    // The model takes the image CRC in an extra last data packet rather
    // than in UpdateEnd.
    bool crcInLastPacket = false;
    int32_t presetCount = 100;
  };

  // Takes the transport's listener slot and, with an abort slot, that slot.
  DfuThread(BootloaderTransport& transport, Settings settings, UpdateAbortSlot* abortSlot = nullptr);
  // Waits for a running section: the thread uses the transport and the image.
  // Leaves both slots to whoever took them since.
  ~DfuThread() override;
  DfuThread(const DfuThread&) = delete;
  DfuThread& operator=(const DfuThread&) = delete;

  int32_t CheckStatus() override;
  int32_t Finish() override;
  int32_t Start(const uint8_t* image, int32_t size, int32_t sectionKind, bool moreSectionsFollow) override;
  int32_t GetProgress(int32_t* finished, int32_t* current, int32_t* total) override;
  int32_t Wait() override;

  // The device went away or was deactivated.
  void Abort();

private:
  void onBootloaderMessage(const BootloaderMessage& message) override;
  void run();
  void sendApplication();
  void sendPresets();
  void sendFootswitch();
  // Sends a padded buffer as numbered packets and continues crc over it.
  bool sendPackets(const std::vector<uint8_t>& buffer, uint32_t& crc);
  // false, and the failure kept, when a request was not answered or refused.
  bool check(int32_t sendResult);
  bool going();
  void fail(int32_t result);
  void beginSteps(int32_t count);
  void endStep();
  int32_t result();

  BootloaderTransport& transport_;
  const Settings settings_;
  UpdateAbortSlot* const abortSlot_;
  std::thread thread_;

  const uint8_t* image_ = nullptr;
  int32_t size_ = 0;
  int32_t kind_ = 0;

  std::mutex lock_;
  int32_t remainingSteps_ = 0;
  int32_t stepCount_ = 0;
  float stepProgress_ = 0;
  int32_t finished_ = 0;
  // 1 while the update goes well, else the last UpdateStatus received
  // (2 also when aborted).
  int32_t state_ = 1;
  // 2005 once a request went unanswered, a write failed or the image cannot
  // be sent; 0 otherwise.
  int32_t failure_ = 0;
};

}  // namespace bootloader
