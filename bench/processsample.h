// What a process of the benchmarks spent over a spell: its wake-ups and its
// CPU time, read from /proc.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace Bench {

// The named counter of a /proc status file ("voluntary_ctxt_switches").
inline long statusField(const std::string& path, const std::string& name) {
  std::ifstream status(path);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::stol(line.substr(name.size() + 1));
    }
  }
  return -1;
}

struct Sample {
  long mainWakeups = 0;
  long allWakeups = 0;
  double cpuSeconds = 0;
  double runSeconds = 0;
};

inline bool sample(pid_t pid, Sample& out) {
  namespace fs = std::filesystem;
  const std::string root = "/proc/" + std::to_string(pid);
  out.mainWakeups = statusField(root + "/status", "voluntary_ctxt_switches");
  out.allWakeups = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(root + "/task", error)) {
    const long count = statusField(task.path() / "status", "voluntary_ctxt_switches");
    out.allWakeups += count > 0 ? count : 0;
    long long runNanoseconds = 0;
    if (std::ifstream(task.path() / "schedstat") >> runNanoseconds) {
      out.runSeconds += double(runNanoseconds) * 1e-9;
    }
  }
  // utime and stime are fields 14 and 15, counted after the parenthesised name.
  std::ifstream stat(root + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (out.mainWakeups < 0 || end == std::string::npos) {
    return false;
  }
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) {
      stime = std::stol(field);
      break;
    }
  }
  out.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  return true;
}

}  // namespace Bench
