// Starts and stops the framework libraries that are loaded in the process.
#pragma once

namespace Gearbay {

class FrameworkLibraries {
 public:
  // The libraries in start order.
  static constexpr const char* kLibraries[] = {"libqeltext.so", "libqelsystem.so", "libqelsecurity.so",
                                               "libqelnet.so", "libqelgui.so"};
  static constexpr int kStart = 1;
  static constexpr int kStop = 2;

  // Calls the library's module entry with the reason; true when it was
  // called (a library that is not loaded, or lacks the entry, is skipped).
  using ModuleMainCall = bool (*)(const char* library, int reason);

  // null: the entry of the library loaded in this process.
  explicit FrameworkLibraries(ModuleMainCall call = nullptr);

  // Each library with reason 1, in order.
  void start();
  // Each with reason 2, in the reverse order; only after a start.
  void stop();
  int countStarted() const { return started; }

  static bool callLoadedModuleMain(const char* library, int reason);

 private:
  ModuleMainCall call;
  int started = 0;
  bool running = false;
};

}  // namespace Gearbay
