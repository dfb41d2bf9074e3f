/*
 * Feeds hand-built USB configuration descriptors to FindBulkInterfaceLayout and checks which
 * vendor interface, alternate setting and bulk endpoints it picks. Small builders return one
 * descriptor each as raw bytes, and configuration() joins them behind a header, so a case reads
 * like the device it describes. One table drives the test: a case gives either the layout expected
 * or the error status and the trace text that goes with it. No device or bus is involved.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/bulk/bulkinterfacelayout.h"

namespace korsdk {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts the 9-byte configuration header in front of the parts and keeps their order, since the
// order decides which endpoints belong to which setting.
Bytes configuration(std::initializer_list<Bytes> parts) {
  Bytes all = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  // The total length counts the header too. Only its low byte is set, so a block has to stay below
  // 256 bytes; the longest here is 9 + 3 * 9 + 4 * 7 = 64.
  all[2] = uint8_t(all.size());
  return all;
}

Bytes interface(uint8_t number, uint8_t alternate, uint8_t cls = 0xFF, uint8_t subclass = 0, uint8_t protocol = 0) {
  return {9, 4, number, alternate, 2, cls, subclass, protocol, 0};
}
// The packet size is stored low byte first: 512 becomes 0x00, 0x02.
Bytes bulk(uint8_t address, uint16_t maxPacket = 64) { return {7, 5, address, 2, uint8_t(maxPacket), uint8_t(maxPacket >> 8), 0}; }
Bytes interrupt(uint8_t address) { return {7, 5, address, 3, 8, 0, 4}; }
Bytes audioClass() { return {9, 0x24, 1, 0, 1, 0, 0, 0, 0}; }

struct LayoutCase {
  std::string name;
  Bytes block;
  TLSTATUS status;
  uint8_t interfaceNumber;
  uint8_t alternateSetting;
  uint8_t outAddress;
  uint8_t inAddress;
  std::string trace;
};

TEST(BulkInterfaceLayout, FindsTheVendorInterfaceItsSettingAndFirstBulkEndpoints) {
  // The damaged endpoint gives its length as 6 where an endpoint descriptor has 7 bytes. The
  // search must stop there and not go on to the sound 0x82 behind it.
  const std::vector<LayoutCase> cases = {
      {"single setting", configuration({interface(0, 0, 1, 1), audioClass(), interface(2, 0), bulk(0x01), bulk(0x81)}),
       0, 2, 0, 0x01, 0x81, ""},
      {"empty setting 0, endpoints in setting 1",
       configuration({interface(3, 0), interface(3, 1), bulk(0x82, 512), bulk(0x02, 512)}), 0, 3, 1, 0x02, 0x82, ""},
      {"setting 1 replaces the endpoints of setting 0",
       configuration({interface(1, 0), bulk(0x03), bulk(0x83), interface(1, 1), bulk(0x04), bulk(0x84)}), 0, 1, 1,
       0x04, 0x84, ""},
      {"only the setting right after counts",
       configuration({interface(1, 0), interface(1, 1), bulk(0x05), bulk(0x85), interface(1, 2), bulk(0x06), bulk(0x86)}),
       0, 1, 1, 0x05, 0x85, ""},
      {"first of several bulk endpoints, interrupt ones skipped",
       configuration({interface(0, 0), interrupt(0x81), interrupt(0x01), bulk(0x02), bulk(0x82), bulk(0x03), bulk(0x83)}),
       0, 0, 0, 0x02, 0x82, ""},
      {"vendor subclass 1 is not the private interface",
       configuration({interface(0, 0, 0xFF, 1), bulk(0x01), bulk(0x81), interface(1, 0), bulk(0x02), bulk(0x82)}), 0, 1, 0,
       0x02, 0x82, ""},
      {"no private interface", configuration({interface(0, 0, 0xFF, 1), bulk(0x01), bulk(0x81), interface(1, 0, 0xFF, 0, 1)}),
       TLSTATUS_INVALID_DESCRIPTOR, 0, 0, 0, 0, "private interface not found in config desc"},
      {"interrupt OUT does not count", configuration({interface(0, 0), interrupt(0x01), bulk(0x81)}),
       TLSTATUS_INVALID_DESCRIPTOR, 0, 0, 0, 0, "OUT EP not found in config desc"},
      {"endpoints of the next interface are not taken", configuration({interface(0, 0), bulk(0x01), interface(1, 0), bulk(0x81)}),
       TLSTATUS_INVALID_DESCRIPTOR, 0, 0, 0, 0, "IN EP not found in config desc"},
      {"damaged endpoint ends the walk", configuration({interface(0, 0), bulk(0x01), {6, 5, 0x81, 2, 64, 0}, bulk(0x82)}),
       TLSTATUS_INVALID_DESCRIPTOR, 0, 0, 0, 0, "IN EP not found in config desc"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TraceCapture capture;
    BulkInterfaceLayout layout;
    // A value no case expects, so a failed search that wrote to its output would show.
    layout.interfaceNumber = 0xEE;
    ASSERT_EQ(FindBulkInterfaceLayout(c.block, layout), c.status);
    if (c.status != TLSTATUS_SUCCESS) {
      EXPECT_EQ(layout.interfaceNumber, 0xEE);
      EXPECT_TRUE(capture.contains(c.trace));
      continue;
    }
    EXPECT_EQ(layout.interfaceNumber, c.interfaceNumber);
    EXPECT_EQ(layout.alternateSetting, c.alternateSetting);
    EXPECT_EQ(layout.outEndpoint.address, c.outAddress);
    EXPECT_EQ(layout.inEndpoint.address, c.inAddress);
  }
}

}  // namespace
}  // namespace korsdk
