// The process-wide system service: identity, system folders and the calendar clock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "qel/systemservice.h"
#include "systemservicefolders.h"

namespace QEL {

// A single instance whose reference counts are constant; the private constructor and destructor
// leave instance() as the only way to get one.
class SystemService final : public ISystemService {
 public:
  static SystemService& instance();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  void setIdentity(const IStringObject* company, const IStringObject* title, int flags) override;
  bool getLocation(IUrlBase& location, uint32_t kind) override;
  int64_t getTime() override;

  void setFolder(uint32_t kind, const char* path);
  void setTimeFunction(TickFunction function, void* context);

 private:
  SystemService() = default;
  ~SystemService() = default;

  // Guards all the fields below.
  std::mutex mutex_;
  SystemServiceFolders::Identity identity_;
  // Folder kind to replacement path, used exactly as given.
  std::map<uint32_t, std::string> overrides_;
  TickFunction timeFunction_ = nullptr;
  // Passed back to timeFunction_ on each call; null whenever that is null.
  void* timeContext_ = nullptr;
};

}  // namespace QEL
