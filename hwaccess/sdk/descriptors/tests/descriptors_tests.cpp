/*
 * Tests the walker on hand-built descriptor blocks. Small helpers make single descriptors, concat
 * joins them into a block, and typesOf walks that block to its end and returns the types seen.
 * Sound blocks must give every descriptor in order, while damaged ones must stop the walk, set the
 * damage flag and leave the matching trace. The field readers are checked both on walked
 * descriptors and on one of the wrong type.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/tests/tracecapture.h"
#include "sdk/descriptors/configdescriptorwalker.h"

namespace korsdk {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The total length bytes stay 0 whatever is appended: the walk is bounded by the block it is
// given, not by this field.
Bytes configurationHeader() { return {9, 2, 0, 0, 1, 1, 0, 0x80, 50}; }
Bytes interfaceDescriptor(uint8_t number, uint8_t alternate) { return {9, 4, number, alternate, 2, 0xFF, 0, 0, 0}; }
// Splits maxPacket low byte first, so 512 becomes 0x00, 0x02.
Bytes endpointDescriptor(uint8_t address, uint16_t maxPacket) {
  return {7, 5, address, 2, uint8_t(maxPacket), uint8_t(maxPacket >> 8), 0};
}

std::vector<uint8_t> typesOf(const Bytes& block, bool* damaged = nullptr) {
  ConfigDescriptorWalker walker(block);
  std::vector<uint8_t> types;
  while (std::optional<UsbDescriptor> descriptor = walker.Next()) {
    types.push_back(descriptor->type);
    // The bytes handed out cover exactly the descriptor's own length, neither the rest of the
    // block nor less.
    EXPECT_EQ(descriptor->bytes.size(), descriptor->bytes[0]);
  }
  if (damaged) {
    *damaged = walker.Damaged();
  }
  return types;
}

TEST(ConfigDescriptorWalker, GivesEveryDescriptorInOrderAndReadsTheFields) {
  // The 0x24 descriptor before the interface gives NextInterface something besides the
  // configuration header to skip.
  const Bytes block = concat({configurationHeader(), {5, 0x24, 1, 2, 3}, interfaceDescriptor(3, 1),
                              endpointDescriptor(0x81, 512), endpointDescriptor(0x02, 64)});
  // Starts as true so that the false expected below must come from typesOf.
  bool damaged = true;
  EXPECT_EQ(typesOf(block, &damaged), (std::vector<uint8_t>{2, 0x24, 4, 5, 5}));
  EXPECT_FALSE(damaged);

  ConfigDescriptorWalker walker(block);
  const std::optional<UsbInterfaceDescriptor> interface = walker.NextInterface();
  ASSERT_TRUE(interface);
  EXPECT_EQ(interface->number, 3);
  EXPECT_EQ(interface->alternateSetting, 1);
  EXPECT_EQ(interface->interfaceClass, 0xFF);
  // Relies on NextInterface having stopped right after the interface, so the two endpoints come
  // next in block order.
  const UsbEndpointDescriptor in = ReadEndpointDescriptor(*walker.Next());
  EXPECT_TRUE(in.isIn() && in.isBulk());
  EXPECT_EQ(in.maxPacketSize, 512);
  const UsbEndpointDescriptor out = ReadEndpointDescriptor(*walker.Next());
  EXPECT_FALSE(out.isIn());
  EXPECT_EQ(out.maxPacketSize, 64);
  EXPECT_FALSE(walker.NextInterface());
}

// A damaged descriptor ends the walk where it starts: what came before it is
// given, nothing is read past the block or inside a too-short descriptor.
TEST(ConfigDescriptorWalker, StopsAtTheFirstDamagedDescriptor) {
  struct Case {
    std::string name;
    Bytes tail;
    std::string trace;
    // False for the single byte 9: a following interface would lend it its first byte, 9, as a
    // type, making a complete 9-byte descriptor of unknown type instead of a cut header.
    bool followed = true;  // by a sound interface descriptor
  };
  // Most tails state a length that fits the block but is below the minimum for their type. The
  // last claims 32 bytes where only 15 remain, even with the interface appended.
  const std::vector<Case> cases = {
      {"one byte left", {9}, "descriptor header out of range", false},
      {"zero length", {0, 4, 0, 0}, "invalid bLength=0"},
      {"length one", {1, 0x24}, "invalid bLength=1"},
      {"interface of 8 bytes", {8, 4, 0, 0, 2, 0xFF, 0, 0}, "invalid bLength=8"},
      {"endpoint of 6 bytes", {6, 5, 0x81, 2, 64, 0}, "invalid bLength=6"},
      {"association of 7 bytes", {7, 11, 0, 2, 1, 1, 0}, "invalid bLength=7"},
      {"companion of 5 bytes", {5, 48, 0, 0, 0}, "invalid bLength=5"},
      {"configuration of 8 bytes", {8, 2, 0, 0, 1, 1, 0, 0x80}, "invalid bLength=8"},
      {"past the block", {32, 4, 0, 0, 2, 0xFF}, "bLength=32 out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TraceCapture capture;
    bool damaged = false;
    const Bytes block = concat({configurationHeader(), c.tail, c.followed ? interfaceDescriptor(0, 0) : Bytes{}});
    // Only the configuration header is given; the sound interface after the damage must not be
    // picked up.
    EXPECT_EQ(typesOf(block, &damaged),
              (std::vector<uint8_t>{2}));
    EXPECT_TRUE(damaged);
    EXPECT_TRUE(capture.contains(c.trace));
  }
}

TEST(ConfigDescriptorWalker, UnknownTypesNeedOnlyAHeaderAndAnEmptyBlockIsNoDamage) {
  bool damaged = true;
  // Lengths 2 and 3 use up the 5 bytes exactly, so the walk ends without a remainder.
  EXPECT_EQ(typesOf(Bytes{2, 0x31, 3, 0x21, 0}, &damaged), (std::vector<uint8_t>{0x31, 0x21}));
  EXPECT_FALSE(damaged);
  EXPECT_TRUE(typesOf(Bytes{}, &damaged).empty());
  EXPECT_FALSE(damaged);
}

TEST(ConfigDescriptorWalker, FieldReadersRefuseDescriptorsOfAnotherKind) {
  const Bytes header = configurationHeader();
  // At 9 bytes this is long enough for both readers, so only its type can make them refuse it.
  // Read by position it would give interface class 1 and packet size 257, not 0.
  const UsbDescriptor configuration{2, header};
  EXPECT_EQ(ReadInterfaceDescriptor(configuration).interfaceClass, 0);
  EXPECT_EQ(ReadEndpointDescriptor(configuration).maxPacketSize, 0);
}

}  // namespace
}  // namespace korsdk
