// A private X server (Xvfb) for the tests of the windows: started on a
// display number it picks itself, reachable only with a cookie kept in the
// test's own folder, and ended with the test program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testsupport/temporaryfolder.h"

extern char** environ;

namespace TestSupport {

class XvfbDisplay {
 public:
  // Empty when it runs, else why it does not.
  std::string start() {
    const std::string server = findProgram("Xvfb");
    if (server.empty()) {
      return "Xvfb is not installed (Debian package xvfb): the window tests need it";
    }
    const std::string cookieFile = folder / "Xauthority";
    if (!writeCookie(cookieFile)) {
      return "cannot write the X authority file in " + folder.path();
    }
    int pipe[2];
    if (::pipe(pipe) != 0) {
      return "no pipe for the display number";
    }
    // Only the write end goes to the server, which writes the number there.
    ::fcntl(pipe[0], F_SETFD, FD_CLOEXEC);
    const std::string displayFd = std::to_string(pipe[1]);
    std::vector<std::string> arguments = {server, "-displayfd", displayFd, "-auth", cookieFile, "-nolisten", "tcp",
                                          "-screen", "0", "1280x1024x24", "-noreset"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The server ends with the test program, even one killed on a time-out.
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::execve(server.c_str(), argv.data(), environ);
      ::_exit(127);
    }
    ::close(pipe[1]);
    if (pid < 0) {
      ::close(pipe[0]);
      pid = -1;
      return "cannot start " + server;
    }
    std::string number;
    pollfd ready{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(pipe[0]);
    if (number.empty()) {
      return "Xvfb told no display number";
    }
    display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("XAUTHORITY", cookieFile.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    return {};
  }

  ~XvfbDisplay() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }

  std::string display;

 private:
  static std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
      const size_t end = folders.find(':', start);
      const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const std::string candidate = folder + "/" + name;
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return {};
  }

  // One entry for any display of this machine (family "wild", no number),
  // so that the number the server picks needs no entry of its own.
  static bool writeCookie(const std::string& file) {
    std::random_device random;
    std::string cookie(16, '\0');
    for (char& byte : cookie) byte = static_cast<char>(random() & 0xFF);
    const std::string protocol = "MIT-MAGIC-COOKIE-1";
    std::string entry;
    const auto field = [&entry](const std::string& value) {
      entry += static_cast<char>((value.size() >> 8) & 0xFF);
      entry += static_cast<char>(value.size() & 0xFF);
      entry += value;
    };
    entry += '\xFF';
    entry += '\xFF';
    field("");
    field("");
    field(protocol);
    field(cookie);
    std::ofstream out(file, std::ios::binary);
    out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
    return static_cast<bool>(out);
  }

  TestSupport::TemporaryFolder folder{"gearbay-xvfb"};
  pid_t pid = -1;
};

}  // namespace TestSupport
