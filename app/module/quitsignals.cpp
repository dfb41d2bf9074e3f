#include "module/quitsignals.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "qel/commands.h"
#include "qel/gui.h"

namespace Gearbay {

namespace {

// Written by the handler, which may interrupt any code of the process.
std::atomic<int> writingEnd{-1};
// Handlers between reading writingEnd and their write: the pipe is closed
// only once none is, so a late signal on another thread never writes to a
// closed or reused descriptor. Counted before the end is read, so a handler
// that starts after the end was taken away sees -1.
std::atomic<int> handlersWriting{0};

void onSignal(int number) {
  const int saved = errno;
  handlersWriting.fetch_add(1);
  const int descriptor = writingEnd.load();
  if (descriptor >= 0) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a quit: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
  }
  handlersWriting.fetch_sub(1);
  errno = saved;
}

void runQuit() {
  QEL::ICommandTable* commands = QELGetCommandTable();
  if (commands == nullptr) {
    return;
  }
  QEL::CommandMsg quit;
  quit.category = "File";
  quit.name = "Quit";
  commands->interpretCommand(quit, true);
}

}  // namespace

class QuitSignals::Watcher final : public QEL::IDescriptorWatcher {
 public:
  explicit Watcher(QuitSignals& owner) : owner_(owner) {}
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    if (obj != nullptr) {
      *obj = nullptr;
    }
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onDescriptorReady(int, int) override { owner_.onReadable(); }

 private:
  QuitSignals& owner_;
};

bool QuitSignals::install() {
  QEL::IGUI* gui = QELGetGUI();
  if (installed_ || gui == nullptr || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  watcher_ = new Watcher(*this);
  if (gui->addDescriptor(pipe_[0], POLLIN, watcher_) != QEL::kResultOk) {
    delete watcher_;
    watcher_ = nullptr;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    pipe_[0] = pipe_[1] = -1;
    return false;
  }
  writingEnd.store(pipe_[1]);
  struct sigaction action = {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &previous_[i]);
  }
  installed_ = true;
  return true;
}

void QuitSignals::remove() {
  if (!installed_) {
    return;
  }
  installed_ = false;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &previous_[i], nullptr);
  }
  writingEnd.store(-1);
  while (handlersWriting.load() != 0) {
    sched_yield();
  }
  if (QEL::IGUI* gui = QELGetGUI()) {
    gui->removeDescriptor(pipe_[0]);
  }
  ::close(pipe_[0]);
  ::close(pipe_[1]);
  pipe_[0] = pipe_[1] = -1;
  delete watcher_;
  watcher_ = nullptr;
}

void QuitSignals::onReadable() {
  unsigned char received[64];
  ssize_t count = 0;
  bool any = false;
  while ((count = ::read(pipe_[0], received, sizeof received)) > 0) {
    any = true;
  }
  // Several signals at once ask for one quit.
  if (any) {
    runQuit();
  }
}

}  // namespace Gearbay
