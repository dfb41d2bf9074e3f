// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) taken as
// File/Quit through the event loop, so that they end it the way the user's
// quit does: the settings (accepted terms among them) are saved, and a
// running firmware update is not cut short. A signal handler may do almost
// nothing, so it only writes the signal's number into a pipe whose reading
// end the loop watches (the self-pipe form).
#pragma once

#include <csignal>

namespace Gearbay {

class QuitSignals {
 public:
  // Installs the handlers and puts the pipe on the GUI's loop; false (and
  // nothing changed) when the pipe cannot be made or the loop refuses it.
  // Once in a process at a time.
  bool install();
  // Takes the pipe off the loop and puts back the handlers there were before.
  void remove();
  ~QuitSignals() { remove(); }

  // Handles what arrived: File/Quit, once however many signals came together.
  void onReadable();

 private:
  class Watcher;
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  Watcher* watcher_ = nullptr;
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[3] = {};
  bool installed_ = false;
};

}  // namespace Gearbay
