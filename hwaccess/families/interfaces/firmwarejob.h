// One firmware update of one device, started once per section it sends.
#pragma once

#include <cstdint>

class FirmwareJob {
public:
  virtual ~FirmwareJob() = default;
  virtual int32_t CheckStatus() = 0;
  virtual int32_t Finish() = 0;
  virtual int32_t Start(const uint8_t* image, int32_t size, int32_t sectionKind, bool moreSectionsFollow) = 0;
  virtual int32_t GetProgress(int32_t* finished, int32_t* current, int32_t* total) = 0;
  virtual int32_t Wait() = 0;
};

// Section kinds of a model's record.
constexpr int32_t kSectionApplication = 0;
constexpr int32_t kSectionFootswitch = 3;
constexpr int32_t kSectionPresets = 4;
