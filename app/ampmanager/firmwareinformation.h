// The firmware information a server object of the network library may carry:
// a number and four texts, the third of which is the installed firmware
// version.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "qel/base.h"

namespace Gearbay {

struct FirmwareInformationRecord {
  int32_t kind = 0;
  QEL::String texts[4];

  static constexpr int kInstalledVersion = 2;
};

class IFirmwareInformation : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0xACA80A67, 0x3E88, 0x46A4, 0xBA39, 0x10DFCCC7DC7C);

  virtual void getFirmwareInformation(FirmwareInformationRecord& record) = 0;  // 3

 protected:
  ~IFirmwareInformation() = default;
};

}  // namespace Gearbay
