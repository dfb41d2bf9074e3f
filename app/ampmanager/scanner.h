// The scanners that look for amplifiers beside the network library, and the
// host they report to. A scanner reports its runs through the host; the host
// starts and stops it.
#pragma once

#include <cstdint>

namespace Gearbay {

class IAmpScanner {
 public:
  virtual void reserved0() = 0;
  virtual bool isRunning() = 0;  // 1
  virtual void start() = 0;      // 2
  virtual void stop() = 0;       // 3

 protected:
  ~IAmpScanner() = default;
};

class IScannerHost {
 public:
  // The answer of scanFinished when the scanner was refused the permission
  // to look for devices.
  static constexpr int32_t kPermissionDenied = 2010;
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNotFound = 100;
  static constexpr int32_t kUnknownCode = 101;

  // 0: the scanner is not owned; answers kOk.
  virtual int32_t addScanner(IAmpScanner* scanner) = 0;
  // 1: kNotFound when it was not added, else kOk.
  virtual int32_t removeScanner(IAmpScanner* scanner) = 0;
  virtual int32_t scanStarted() = 0;  // 2
  virtual int32_t scanStopped() = 0;  // 3
  // 4: code 0 or kPermissionDenied; kUnknownCode for any other.
  virtual int32_t scanFinished(int32_t code) = 0;

 protected:
  ~IScannerHost() = default;
};

}  // namespace Gearbay
