// The records the network library hands the listener: a server record whose
// texts come from whoever published the server, and the information record
// and error record the library fills. The first 144 bytes are the
// information record as the library would leave it (size, texts without
// terminators and all); the next 24 bytes the server's flags (0-3), a
// record size that replaces the right one when bit 0 of byte 4 is set (byte
// 5), the error record's size (8-11), code (12-15), port (16-17) and flag
// (18); the rest the server's texts (name, category, class, device identifier),
// separated by zero bytes. Whatever the listener accepts must survive the
// trip through the stored form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fakenetworkmanager.h"
#include "foundation/object/storage.h"
#include "foundation/storage/attributes.h"
#include "network/networklistener.h"
#include "network/serverdescription.h"
#include "quietdebugoutput.h"
#include "qel/system.h"

namespace {

class CheckingListener final : public Gearbay::NetworkListener {
 public:
  explicit CheckingListener(Deziv::NetworkManagerInterface* manager)
      : NetworkListener(QEL::String("Fuzzed"), manager) {}

  void onServerAvailable(Gearbay::ServerDescription* description) override {
    if (description == nullptr) {
      return;
    }
    auto* list = new QEL::Attributes;
    description->save(QEL::Storage(*list));
    Gearbay::ServerDescription* loaded = Gearbay::ServerDescription::createInstance();
    loaded->load(QEL::Storage(*list));
    if (!loaded->equals(*description) || !(loaded->getHostName() == description->getHostName())) {
      __builtin_trap();
    }
    loaded->release();
    list->release();
  }
  void onServerUnavailable(int32_t) override {}
  void onErrorReported(int32_t, const QEL::String&, uint16_t, bool) override {}

 protected:
  ~CheckingListener() override = default;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kInfoSize = sizeof(Deziv::ServerInfoRecord);
  constexpr size_t kErrorSize = 24;
  if (size < kInfoSize + kErrorSize || size > 16 * 1024) {
    return 0;
  }
  Gearbay::NetworkTesting::FakeNetworkManager network;
  network.rawInfo.assign(data, data + kInfoSize);

  // The texts a publisher gave, each terminated as the library keeps them.
  std::vector<std::string> texts(4);
  size_t field = 0;
  for (size_t i = kInfoSize + kErrorSize; i < size && field < texts.size(); ++i) {
    if (data[i] == 0) {
      ++field;
    } else {
      texts[field].push_back(char(data[i]));
    }
  }
  Deziv::LocalServerRecord record;
  std::memcpy(&record.flags, data + kInfoSize, sizeof(record.flags));
  record.name = texts[0].c_str();
  record.category = texts[1].c_str();
  record.classId = texts[2].c_str();
  record.deviceId = texts[3].c_str();
  if ((data[kInfoSize + 4] & 1) != 0) {
    record.size = int32_t(data[kInfoSize + 5]);
  }

  Deziv::NetworkErrorRecord error;
  std::memcpy(&error.size, data + kInfoSize + 8, sizeof(error.size));
  std::memcpy(&error.code, data + kInfoSize + 12, sizeof(error.code));
  std::memcpy(&error.port, data + kInfoSize + 16, sizeof(error.port));
  error.flag = data[kInfoSize + 18];
  error.text = texts[0].c_str();

  auto* listener = new CheckingListener(&network);
  listener->serverAvailable(1, &record);
  listener->errorReported(&error);
  listener->serverChanged(1);
  while (QELGetSignalHandler()->dispatch() > 0) {
  }
  listener->release();
  return 0;
}
