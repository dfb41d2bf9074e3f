// The state behind the simulated bus, shared by its control functions and
// its two faces (fake hidapi and fake udev).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simbus/simbus.h"

namespace SimBus {

// What one open handle has received and not yet read.
struct SimHandle {
  std::deque<Report> input;
};

struct PendingInput {
  int64_t dueMs = 0;
  Report report;
};

struct SimDevice {
  DeviceHandle handle = 0;
  DeviceHandle group = 0;  // the first interface of its USB device
  DeviceSpec spec;
  bool plugged = true;
  bool failReads = false;
  bool failWrites = false;
  bool failOpen = false;
  bool dropInfo = false;
  bool repeatInput = false;
  bool refuseShortWrites = false;
  int lastReadTimeout = -2;
  std::vector<std::shared_ptr<SimHandle>> handles;  // open handles
  std::deque<PendingInput> pending;                  // ordered by due time
  std::vector<Report> written;
  WriteResponder responder;
  int64_t replyLatencyMs = 0;
  int64_t reads = 0;   // hid_read_timeout calls since plugged
  int64_t writes = 0;  // hid_write calls since plugged
  std::set<int64_t> readFaults;                          // call numbers
  int64_t failReadsFromWrite = 0;                        // write call number, 0: none
  std::map<int64_t, std::optional<size_t>> writeFaults;  // call number -> bytes kept, none: -1

  // Callers hold the bus mutex.
  void schedule(int64_t dueMs, Report report);
  // Hands every report due by nowMs to each open handle; true when any was.
  bool deliverDue(int64_t nowMs);
};

struct SimEvent {
  std::string action;
  std::string subsystem;
  std::string devtype;  // empty: none
  bool hasDevtype = false;
  std::string devnode;  // empty: none
};

// One enabled udev monitor: the fake udev face queues events into it.
class EventSink {
 public:
  virtual bool accepts(const SimEvent& event) const = 0;
  virtual void deliver(const SimEvent& event) = 0;

 protected:
  ~EventSink() = default;
};

class Bus {
 public:
  static Bus& instance();

  std::mutex mutex;
  std::condition_variable changed;  // input queued, device unplugged or reset
  std::map<DeviceHandle, std::shared_ptr<SimDevice>> devices;  // every device since reset, in plug order
  std::vector<EventSink*> sinks;
  DeviceHandle nextHandle = 1;
  int enumerations = 0;
  int failingEnumerations = 0;
  int openHandles = 0;
  bool initialised = false;
  int initCalls = 0;
  std::function<void()> enumerateHook;
  bool virtualClock = false;
  int64_t virtualNowMs = 0;

  // Callers hold the mutex.
  std::shared_ptr<SimDevice> find(DeviceHandle handle);
  int64_t nowLocked() const;
  // Moves virtual time forward to toMs (never back) and delivers what fell due.
  void advanceLocked(int64_t toMs);
  // The earliest due time of the device's scheduled input, if any.
  static std::optional<int64_t> nextDue(const SimDevice& device);
  void raiseLocked(const SimEvent& event);
};

}  // namespace SimBus
