#include "ipcsemaphore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "argumentsmessage.h"
#include "instancechannel.h"
#include "instancefolder.h"
#include "problemreport.h"
#include "qel/system.h"

namespace QEL {

namespace {

// How long the holder waits for the rest of a command line once a sender has
// connected: a local process that stalls longer is dropped.
constexpr int kReadTimeoutMs = 2000;
// How long one sender may take for its whole command line, however it
// spaces its bytes: the holder takes one sender at a time, so a slow one
// would hold every later start up.
constexpr int64_t kConnectionDeadlineMs = 5000;
// How long a sender waits for the holder to take its command line.
constexpr int kAcceptTimeoutMs = 5000;

// Also gives up as soon as the wake descriptor turns readable: a sender that
// keeps sending a byte now and then must not hold up closing, nor, past the
// connection's deadline, the next sender.
bool readAll(int fd, int wakeFd, std::string& bytes) {
  char buffer[4096];
  const int64_t deadline = QELGetSystemTicks() + kConnectionDeadlineMs;
  for (;;) {
    const int64_t left = deadline - QELGetSystemTicks();
    if (left <= 0) {
      return false;
    }
    pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(entries, 2, int(std::min<int64_t>(left, kReadTimeoutMs))) <= 0 || entries[1].revents != 0) {
      return false;
    }
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.append(buffer, size_t(got));
    if (bytes.size() > InstanceChannel::kMaxBytes) {
      return false;
    }
  }
}

bool writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t put = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    at += size_t(put);
  }
  return true;
}

bool fillAddress(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

IPCSemaphore::~IPCSemaphore() {
  close();
}

tresult IPCSemaphore::create(const char* name) {
  close();
  const std::string lockName = name != nullptr ? name : "";
  const std::string folder = InstanceFolder::prepare(lockName);
  const std::string path = InstanceFolder::lockPath(folder, lockName);
  if (path.empty()) {
    return kResultFailed;
  }
  // A link in the user's own folder was not put there by this library.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP) {
      ProblemReport::warn("The lock file " + path + " is a symbolic link; the single-instance lock is not taken.");
    }
    return kResultFailed;
  }
  // Whoever owns the lock file can hold the lock, or keep it from us.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    ::close(fd);
    ProblemReport::warn("The lock file " + path +
                        " is not a plain file of this user; the single-instance lock is not taken.");
    return kResultFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? kResultFalse : kResultFailed;
  }
  lockFd_ = fd;
  socketPath_ = InstanceFolder::socketPath(folder, lockName);
  openSocket();
  return kResultOk;
}

void IPCSemaphore::openSocket() {
  // Only the lock holder gets here, so a socket file left by a holder that
  // died can be replaced. Without a socket the lock still holds; later starts
  // then cannot hand their command line over.
  sockaddr_un address;
  if (!fillAddress(address, socketPath_)) {
    return;
  }
  std::string problem;
  struct stat existing {};
  if (lstat(socketPath_.c_str(), &existing) == 0 && !InstanceFolder::isOwnEntry(socketPath_, S_IFSOCK, problem)) {
    ProblemReport::warn("The socket " + socketPath_ + " " + problem +
                        "; later starts cannot hand over their command line.");
    socketPath_.clear();
    return;
  }
  unlink(socketPath_.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  mode_t previous = umask(0077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  umask(previous);
  // Senders connect before the holder starts receiving; the backlog keeps them.
  if (!bound || listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listenFd_ = fd;
}

void IPCSemaphore::receiveArguments(IObserver* target) {
  {
    std::lock_guard lock(targetMutex_);
    target_ = target;
  }
  if (target != nullptr && listenFd_ >= 0 && !receiver_.joinable()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ >= 0) {
      receiver_ = std::thread([this] { serve(); });
    }
  }
}

void IPCSemaphore::serve() {
  for (;;) {
    pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (entries[1].revents != 0) {
      return;
    }
    if ((entries[0].revents & POLLIN) != 0) {
      int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        takeConnection(connection);
        ::close(connection);
      }
    }
  }
}

void IPCSemaphore::takeConnection(int connection) {
  // Only processes of the same user may hand a command line over.
  ucred peer{};
  socklen_t length = sizeof(peer);
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
    return;
  }
  std::string bytes;
  InstanceArguments arguments;
  if (!readAll(connection, wakeFd_, bytes) || !InstanceChannel::decode(bytes, arguments)) {
    return;
  }
  std::lock_guard lock(targetMutex_);
  if (target_ == nullptr) {
    return;
  }
  QELGetSignalHandler()->post(target_, ArgumentsMessage::create(arguments), 0);
  writeAll(connection, std::string(1, InstanceChannel::kAccepted));
}

void IPCSemaphore::stopThread() {
  if (receiver_.joinable()) {
    uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof(one));
    receiver_.join();
  }
  if (wakeFd_ >= 0) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

void IPCSemaphore::close() {
  stopThread();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    unlink(socketPath_.c_str());
  }
  // The lock file stays: removing it would let two processes lock two files.
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
  std::lock_guard lock(targetMutex_);
  target_ = nullptr;
}

}  // namespace QEL

QEL_EXPORT QEL::IIPCSemaphore* QELCreateIPCSemaphore() {
  return new QEL::IPCSemaphore();
}

QEL_EXPORT bool QELSendArgumentsToInstance(const char* name, const char* const* arguments, int count, int mode) {
  using namespace QEL;
  if (name == nullptr || count < 0 || (count > 0 && arguments == nullptr)) {
    return false;
  }
  const std::string path = InstanceFolder::socketPath(InstanceFolder::prepare(name), name);
  sockaddr_un address;
  if (!fillAddress(address, path)) {
    return false;
  }
  // The command line may name the user's files: it goes only to a process
  // of the same user.
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0) {
    return false;  // nobody listens
  }
  std::string problem;
  if (!InstanceFolder::isOwnEntry(path, S_IFSOCK, problem)) {
    ProblemReport::warn("The socket " + path + " " + problem + "; the command line is not handed over.");
    return false;
  }
  InstanceArguments message;
  message.mode = mode;
  for (int i = 0; i < count; ++i) {
    message.arguments.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  bool accepted = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
      ProblemReport::warn("The process listening on " + path +
                          " runs as another user; the command line is not handed over.");
    } else if (writeAll(fd, InstanceChannel::encode(message)) && shutdown(fd, SHUT_WR) == 0) {
      pollfd entry{fd, POLLIN, 0};
      char answer = 0;
      accepted = poll(&entry, 1, kAcceptTimeoutMs) == 1 && read(fd, &answer, 1) == 1 &&
                 answer == InstanceChannel::kAccepted;
    }
  }
  close(fd);
  return accepted;
}

QEL_EXPORT void QELSetInstanceLockFolder(const char* folder) {
  QEL::InstanceFolder::setOverride(folder);
}
