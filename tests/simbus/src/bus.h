// The state behind the simulated bus, shared by its control functions and
// its two faces (fake hidapi and fake udev).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simbus/simbus.h"

namespace SimBus {

struct SimDevice {
  DeviceHandle handle = 0;
  DeviceSpec spec;
  bool plugged = true;
  bool failReads = false;
  bool failWrites = false;
  bool failOpen = false;
  bool dropInfo = false;
  int lastReadTimeout = -2;
  std::deque<Report> input;
  std::vector<Report> written;
  WriteResponder responder;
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

  // Callers hold the mutex.
  std::shared_ptr<SimDevice> find(DeviceHandle handle);
  void raiseLocked(const SimEvent& event);
};

}  // namespace SimBus
