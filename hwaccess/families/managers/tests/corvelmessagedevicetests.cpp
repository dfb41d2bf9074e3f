/*
 * Checks the amplifier's device object, first standing alone and then opened over a simulated HID
 * bus. The standalone tests read back what the device derives from its info record and product id,
 * with no adapter attached. The bus test plugs in a simulated amplifier, takes an adapter for it
 * from the USB source, attaches it to the device and steps both until the transport connects. Bus
 * and core run on one virtual clock there, installed before the source starts and put back after
 * it stops.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ampbridge/testing/bushidmanager.h"
#include "ampbridge/testing/fakehost.h"
#include "core/runtime/coretime.h"
#include "core/server/deviceserver.h"
#include "deziv/testing/nullnetworkmanager.h"
#include "families/devices/corvelmessagedevice.h"
#include "families/managers/hostusbdevicesource.h"
#include "hostinterfaces/resultcodes.h"
#include "simamplifier/amplifier.h"
#include "simbus/simbus.h"

using namespace Gearbay::Host;

namespace {

class Network final : public Deziv::Testing::NullNetworkManager {};

DeviceInfoRecord amplifierRecord(uint16_t productId) {
  DeviceInfoRecord record;
  // Product id in the low 16 bits, 0x1ED8 in the next 16 and a 1 at bit 32: product 0x0048 gives
  // 0x11ED80048. The 64-bit cast must come before the shift by 32, which would be undefined on a
  // 32-bit int.
  record.typeId = (uint64_t(1) << 32) | uint64_t(0x1ED8) << 16 | productId;
  record.deviceId = "A1";
  record.serial = "A1";
  record.productName = "Halbrin LTX";
  record.keepOpenDuringUpdate = 1;
  return record;
}

TEST(CorvelMessageDevice, OffersTheFlaggedSectionsVersionAsThreeNumbersAndNoInstalledVersion) {
  const struct {
    uint16_t productId;
    const char* available;
  } cases[] = {{0x0048, "1.0.18"}, {0x004C, "1.1.11"}, {0x004D, "1.0.8"}};
  Network network;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    CorvelMessageDevice device(amplifierRecord(c.productId), nullptr, &network);
    FirmwareInfoRequest info;
    // The request is passed by its header, and the answer is read from the fields of the same
    // object.
    device.getValue(&info.header);
    EXPECT_STREQ(info.availableVersion, c.available);
    EXPECT_STREQ(info.installedVersion, "");
  }
}

TEST(CorvelMessageDevice, IsPublishedByItsServersInterfaceWithItsProductNameAsContext) {
  Network network;
  CorvelMessageDevice device(amplifierRecord(0x0048), nullptr, &network);
  // Fatal, because the next check dereferences the server.
  ASSERT_NE(device.server(), nullptr);
  EXPECT_EQ(device.getServerKey(), static_cast<void*>(device.server()->networkKey()));
  EXPECT_STREQ(static_cast<const char*>(device.getServerContext()), "Halbrin LTX");
  EXPECT_TRUE(device.updateFlags() & FamilyDeviceBase::kPowerCycleAfterUpdate);
  EXPECT_EQ(device.presetCount(), 100);
  EXPECT_FALSE(device.needsAttention());
}

// Opened over the amplifier's HID device, the device asks the bootloader
// whether it is there on its poll, and loses the channel when it closes.
TEST(CorvelMessageDevice, OpeningDetectsTheAmplifierOnThePollAndClosingDropsTheChannel) {
  SimBus::reset();
  SimBus::useVirtualClock();
  CoreTimeSource previousClock = coreSetTimeSource(&SimBus::clockMs);
  BusHidManager manager;
  FakeHost host;
  host.hidManager = static_cast<DevWatch::UsbHidManagerInterface*>(&manager);
  struct : DeviceFamilyListener {
    bool hostQuery() override { return false; }
    void sourceChanged(int32_t) override {}
    HostServicesInterface* getHostServices() override { return services; }
    HostServicesInterface* services = nullptr;
  } listener;
  // Must precede start(), which receives the listener: until this is set, getHostServices()
  // returns null.
  listener.services = &host;
  HostUsbDeviceSource source;
  ASSERT_EQ(source.start(&listener), kResultSuccess);
  SimAmp::Amplifier amplifier(SimAmp::Model::halbrinLtx, L"A1", "/dev/hidraw1");
  amplifier.plug();
  manager.arrived(0x0048, "A1");

  Network network;
  CorvelMessageDevice device(amplifierRecord(0x0048), nullptr, &network);
  DeviceAdapter* adapter = nullptr;
  ASSERT_EQ(source.createAdapter(&adapter, 0), kResultSuccess);
  device.attachAdapter(adapter);
  device.openStep();
  ASSERT_EQ(device.state(), HardwareDevice::kOpen);
  // Opening alone does not connect: the clock has not moved and no input has been polled yet.
  EXPECT_EQ(device.transport().state(), bootloader::TransportState::Connecting);

  // At most five rounds of 10 ms, so the transport has 50 ms of virtual time to connect, however
  // slow the machine running the test.
  for (int i = 0; i < 5 && device.transport().state() != bootloader::TransportState::Connected; ++i) {
    SimBus::advanceClock(10);
    device.step();
    source.pollInput();
  }
  EXPECT_EQ(device.transport().state(), bootloader::TransportState::Connected);
  bool detected = false;
  for (const SimAmp::TranscriptEntry& entry : amplifier.transcript()) {
    // The transcript records a direction for each entry, so only text sent to the amplifier counts
    // as the request.
    detected = detected || (entry.direction == SimAmp::TranscriptEntry::Direction::toAmplifier &&
                            entry.text.find("deviceDetect") != std::string::npos);
  }
  EXPECT_TRUE(detected);

  device.close();
  EXPECT_EQ(device.transport().state(), bootloader::TransportState::NoChannel);
  source.stop();
  coreSetTimeSource(previousClock);
  SimBus::useRealClock();
}

}  // namespace
