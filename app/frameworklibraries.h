// Starts and stops the framework libraries that are loaded in the process.
#pragma once

namespace Gearbay {

class FrameworkLibraries {
 public:
  // Calls the module entry of each loaded library with reason 1, in order.
  void start();
  // Calls them with reason 2 in the reverse order.
  void stop();
  int countStarted() const { return started; }

 private:
  int started = 0;
};

}  // namespace Gearbay
