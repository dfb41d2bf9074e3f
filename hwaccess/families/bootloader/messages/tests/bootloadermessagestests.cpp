/*
 * Pins the bytes that bootloader messages take on the wire and how they are read back. Most tests
 * fill a message through the generated setters, serialise it with the helpers below and compare it
 * with bytes written out by hand, so a changed field number or type in the schema fails here.
 * Others feed damaged bytes to parse() or look the schema up by name at run time.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>
#include <vector>

#include "families/bootloader/messages/bootloadermessages.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> serialized(const BootloaderMessage& message) { return bytesOf(bootloader::serialize(message)); }

TEST(BootloaderMessages, DeviceDetectHasItsWireBytes) {
  BootloaderMessage message;
  message.mutable_devicedetect()->set_detect(true);
  EXPECT_EQ(bytesOf(message.devicedetect().SerializeAsString()), (std::vector<uint8_t>{0x08, 0x01}));
  // The outer message puts a key and a length of 2 in front of the member's own two bytes, which
  // makes four.
  EXPECT_EQ(serialized(message), (std::vector<uint8_t>{0x0A, 0x02, 0x08, 0x01}));
}

TEST(BootloaderMessages, DefaultFieldsAreLeftOut) {
  struct Case {
    const char* name;
    bool lastPreset;
    bool lastFtsw;
    std::string crc;
    std::vector<uint8_t> expected;
  };
  // The second byte is the member's length: 2 for the end flag alone, 4 with one more flag, and 8
  // with the checksum, which adds a key, a length and its four bytes.
  const Case cases[] = {
      {"end only", false, false, "", {0x22, 0x02, 0x08, 0x01}},
      {"last preset", true, false, "", {0x22, 0x04, 0x08, 0x01, 0x10, 0x01}},
      {"last footswitch packet", false, true, "", {0x22, 0x04, 0x08, 0x01, 0x18, 0x01}},
      {"crc", false, false, std::string("\x01\x02\x03\x04", 4),
       {0x22, 0x08, 0x08, 0x01, 0x22, 0x04, 0x01, 0x02, 0x03, 0x04}},
  };
  for (const Case& c : cases) {
    BootloaderMessage message;
    UpdateEnd* end = message.mutable_updateend();
    end->set_end(true);
    end->set_lastpreset(c.lastPreset);
    end->set_lastftswimagepacket(c.lastFtsw);
    end->set_crc(c.crc);
    end->set_ftswversion("");
    EXPECT_EQ(serialized(message), c.expected) << c.name;
  }
}

TEST(BootloaderMessages, AnUpdateStatusOfZeroIsEmptyButKeepsItsKind) {
  BootloaderMessage message;
  message.mutable_updatestatus()->set_status(UpdateStatus::DUMMY);
  EXPECT_TRUE(message.updatestatus().SerializeAsString().empty());
  const std::vector<uint8_t> wire = serialized(message);
  // An empty member still writes its key and a length of 0, and that key is what tells the reader
  // its kind.
  ASSERT_EQ(wire, (std::vector<uint8_t>{0x32, 0x00}));

  BootloaderMessage parsed;
  ASSERT_TRUE(bootloader::parse(wire.data(), wire.size(), &parsed));
  EXPECT_EQ(parsed.type_case(), BootloaderMessage::kUpdateStatus);
  EXPECT_EQ(parsed.updatestatus().status(), UpdateStatus::DUMMY);
}

TEST(BootloaderMessages, UpdateStartRoundTrips) {
  BootloaderMessage message;
  UpdateStart* start = message.mutable_updatestart();
  start->mutable_version()->set_major(1);
  // A zero is left out of the bytes, so the version takes four bytes for major and patch, not six.
  start->mutable_version()->set_minor(0);
  start->mutable_version()->set_patch(18);
  start->set_deviceid(UpdateStart::FOOTSWITCH);
  start->set_slotnum(7);
  const std::vector<uint8_t> wire = serialized(message);
  // updateStart (5) { version (1) {major 1, patch 18}, deviceId 2, slotNum 7 }
  EXPECT_EQ(wire, (std::vector<uint8_t>{0x2A, 0x0A, 0x0A, 0x04, 0x08, 0x01, 0x18, 0x12, 0x10, 0x02, 0x18, 0x07}));

  BootloaderMessage parsed;
  ASSERT_TRUE(bootloader::parse(wire.data(), wire.size(), &parsed));
  EXPECT_EQ(parsed.updatestart().version().patch(), 18u);
  EXPECT_EQ(parsed.updatestart().deviceid(), UpdateStart::FOOTSWITCH);
}

TEST(BootloaderMessages, SettingAMemberReplacesTheOther) {
  BootloaderMessage message;
  message.mutable_updatedata()->set_packetnumber(3);
  // The members share one oneof, so choosing the status clears the packet number set just before.
  message.mutable_updatestatus()->set_status(UpdateStatus::Success);
  EXPECT_EQ(message.type_case(), BootloaderMessage::kUpdateStatus);
  EXPECT_FALSE(message.has_updatedata());
}

TEST(BootloaderMessages, DamagedBytesDoNotParse) {
  const std::vector<std::vector<uint8_t>> damaged = {
      {0x0A, 0x05, 0x08},        // member longer than the bytes
      {0xFF},                    // a key cut short
      {0x32, 0x02, 0x08},        // status cut short
      {0x22, 0x03, 0x2A, 0x01, 0xFF},  // ftswVersion that is not UTF-8
  };
  for (const std::vector<uint8_t>& bytes : damaged) {
    // Each row gets a message of its own, since a failed parse may leave one partly filled.
    BootloaderMessage message;
    EXPECT_FALSE(bootloader::parse(bytes.data(), bytes.size(), &message)) << testing::PrintToString(bytes);
  }
}

TEST(BootloaderMessages, KindIsTheMemberOfType) {
  BootloaderMessage start1, start2, status, empty;
  start1.mutable_updatestart()->set_slotnum(1);
  start2.mutable_updatestart()->set_slotnum(2);
  // The mutable call alone selects the member, even though no field in it is set.
  status.mutable_updatestatus();
  // The slots differ, 1 and 2, but only the chosen member counts, not its contents.
  EXPECT_TRUE(bootloader::sameMessageKind(start1, start2));
  EXPECT_FALSE(bootloader::sameMessageKind(start1, status));
  // A message with no member chosen has a kind of its own, the "not set" case, which differs from
  // a status.
  EXPECT_FALSE(bootloader::sameMessageKind(empty, status));
}

TEST(BootloaderMessages, TheSchemaIsInTheDescriptorPool) {
  // The generated pool holds the schemas linked into the program, so names and numbers can be
  // checked without the schema file.
  const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
  const google::protobuf::Descriptor* message = pool->FindMessageTypeByName("BootloaderMessage");
  // The checks below dereference the descriptor, so the test has to stop here if the lookup fails.
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->file()->name(), "BootloaderMessage.proto");
  EXPECT_EQ(message->file()->package(), "");
  const google::protobuf::OneofDescriptor* type = message->FindOneofByName("type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->field_count(), 6);
  EXPECT_EQ(message->FindFieldByName("updateStatus")->number(), 6);
  const google::protobuf::EnumDescriptor* status = pool->FindEnumTypeByName("UpdateStatus.Status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->FindValueByNumber(11)->name(), "SlotOutOfBounds");
}

}  // namespace
