// Starts programs. A started program is not waited for: the caller is about
// to end (restart, uninstall), and its end reaps the child.
#pragma once

#include "qel/instance.h"

namespace QEL {

class ExecutableLoader final : public IExecutableLoader {
 public:
  static ExecutableLoader& instance();

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  tresult startExecutable(const char* path, const LaunchRecord& launch) override;
  tresult startSelf(const LaunchRecord& launch) override;
};

}  // namespace QEL
