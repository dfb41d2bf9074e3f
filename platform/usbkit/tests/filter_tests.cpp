// Device filter texts as the model database writes them, and the one table
// from device-interface class GUIDs to USB interface classes.
#include <gtest/gtest.h>

#include <string>

#include "usbkit/usbkit.h"

namespace {

using usbkit::DeviceFilter;
using usbkit::Guid;
using usbkit::InterfaceClass;

usbkit::UsbKitInterface& kit() { return *UsbKitGet(); }

usbkit::Status parse(const std::string& text, DeviceFilter* filter) {
  return kit().parseFilter(text.data(), text.size(), filter);
}

// A text that does not parse fails the test through EXPECT, since ASSERT cannot be used in a
// function that returns a value. The caller then goes on with the default Guid.
Guid guid(const std::string& text) {
  Guid result;
  EXPECT_EQ(kit().guidFromText(text.data(), text.size(), &result), usbkit::kOk) << text;
  return result;
}

TEST(DeviceFilterText, ReadsTheGuidAndEveryIdPairInOrder) {
  DeviceFilter filter;
  // The GUID and the second vendor id are in lower case, so the checks below also show that
  // hexadecimal digits are read by value: 0x1ed8 must equal 0x1ED8.
  ASSERT_EQ(parse("GUID={1d82dc58-c4c3-4b63-a16e-144b6dec981e}\nVID=0x194F,PID=0x060D\nVID=0x1ed8,PID=0x020C\n",
                  &filter),
            usbkit::kOk);
  EXPECT_TRUE(filter.hasInterfaceGuid);
  EXPECT_EQ(filter.interfaceGuid, guid("{1D82DC58-C4C3-4B63-A16E-144B6DEC981E}"));
  // Stops the test on a wrong count, before entries that were not filled in are compared.
  ASSERT_EQ(filter.idCount, 2u);
  EXPECT_EQ(filter.ids[0].vendorId, 0x194F);
  EXPECT_EQ(filter.ids[0].productId, 0x060D);
  EXPECT_EQ(filter.ids[1].vendorId, 0x1ED8);
  EXPECT_EQ(filter.ids[1].productId, 0x020C);
}

TEST(DeviceFilterText, AcceptsWhatTheWritersProduce) {
  struct Case {
    const char* text;
    bool hasGuid;
    uint32_t ids;
  };
  // Besides the plain form, the rows cover a carriage return before the line feed, an id of a
  // single digit, the product id ahead of the vendor id, and lower-case keys. The empty text is
  // accepted too and gives a filter with neither a GUID nor an id pair.
  const Case cases[] = {
      {"GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\n", true, 0},       // the bulk sub-device's filter
      {"VID=0x194F,PID=0x0206\n", false, 1},                            // a family without a GUID
      {"GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}", true, 0},         // last line without its line feed
      {"GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\r\nVID=0x1,PID=0xFFFF\r\n", true, 1},
      {"PID=0x0206,VID=0x194F\n", false, 1},
      {"guid={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\nvid=0x194f,pid=0x0206\n", true, 1},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // A new record for each row, so that a GUID or count left by an earlier row cannot satisfy the
    // checks.
    DeviceFilter filter;
    ASSERT_EQ(parse(c.text, &filter), usbkit::kOk) << c.text;
    EXPECT_EQ(filter.hasInterfaceGuid, c.hasGuid) << c.text;
    EXPECT_EQ(filter.idCount, c.ids) << c.text;
  }
}

TEST(DeviceFilterText, RefusesMalformedTextsAndLeavesTheRecordAlone) {
  const char* const cases[] = {
      "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8\n",                                   // no closing brace
      "GUID=69EE78BD-5751-4BB4-B00C-ECE34E011DF8\n",                                    // no braces
      "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DFX}\n",                                  // not hexadecimal
      "GUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\nGUID={69EE78BD-5751-4BB4-B00C-ECE34E011DF8}\n",
      "VID=0x194F\n",                                                                   // no product id
      "VID=0x194F,PID=0x0206,PID=0x0207\n",
      "VID=0x194F,PID=0x12345\n",                                                       // five digits
      "VID=194F,PID=0206\n",                                                            // no 0x
      "VID=0x194F,PID=0x\n",
      "VID=0x194F,PID=0x0206,\n",
      "MI=0x01\n",
      "VID=0x194F;PID=0x0206\n",
  };
  for (const char* text : cases) {
    DeviceFilter filter;
    // A marker that no text above could yield, as none holds 77 pairs. Finding it again after the
    // refusal shows that the count was not written, even where a good line comes before the bad
    // one, as with the repeated GUID.
    filter.idCount = 77;
    EXPECT_EQ(parse(text, &filter), usbkit::kInvalidFormat) << text;
    EXPECT_EQ(filter.idCount, 77u) << text;
  }
}

TEST(DeviceFilterText, RefusesMoreIdsThanTheRecordHolds) {
  std::string text;
  // The bound is inclusive, so the text gets kMaxIds + 1 pairs, exactly one more than fits.
  for (uint32_t i = 0; i <= DeviceFilter::kMaxIds; ++i) {
    // Counting from 1000 gives four decimal digits (up to 9999), which also read as four
    // hexadecimal ones. Each line is therefore well formed by itself, and the refusal comes from
    // the number of lines.
    text += "VID=0x194F,PID=0x" + std::to_string(1000 + i) + "\n";
  }
  DeviceFilter filter;
  EXPECT_EQ(parse(text, &filter), usbkit::kInvalidFormat);
}

TEST(GuidText, WritesUpperCaseBraceFormAndReadsEitherCase) {
  const Guid read = guid("{0081f1d5-dc45-480d-891e-938beb13a573}");
  // One more than the text itself, for the terminating zero that the string comparison needs.
  char text[usbkit::kGuidTextLength + 1];
  kit().guidToText(read, text);
  EXPECT_STREQ(text, "{0081F1D5-DC45-480D-891E-938BEB13A573}");
  EXPECT_EQ(read.data1, 0x0081F1D5u);
  // data4 holds the last two groups byte by byte in the order of the text: 891e starts it with
  // 0x89, and the closing 73 is its eighth byte.
  EXPECT_EQ(read.data4[0], 0x89);
  EXPECT_EQ(read.data4[7], 0x73);
  Guid untouched;
  // In turn: nothing at all, one digit too few, round brackets for braces, an underscore for the
  // last hyphen, and a character after the closing brace.
  for (const char* bad : {"", "{0081f1d5-dc45-480d-891e-938beb13a57}", "(0081f1d5-dc45-480d-891e-938beb13a573)",
                          "{0081f1d5-dc45-480d-891e_938beb13a573}", "{0081f1d5-dc45-480d-891e-938beb13a573}x"}) {
    EXPECT_EQ(kit().guidFromText(bad, std::string(bad).size(), &untouched), usbkit::kInvalidFormat) << bad;
  }
  // The same object went into every refused call, so it is still null only if none of them stored
  // part of a GUID.
  EXPECT_TRUE(untouched.isNull());
}

TEST(InterfaceClassTable, MapsEachKindOfGuidToItsUsbInterfaceClass) {
  struct Case {
    const char* guid;
    uint8_t interfaceClass;
    uint8_t subClass;
    // Wider than the one byte of the two columns before it, because this one also takes
    // kAnyProtocol.
    int16_t protocol;
  };
  const Case cases[] = {
      // The bulk command interfaces of the three bulk-capable families.
      {"{69EE78BD-5751-4BB4-B00C-ECE34E011DF8}", 0xFF, 0x00, 0x00},
      {"{0081f1d5-dc45-480d-891e-938beb13a573}", 0xFF, 0x00, 0x00},
      {"{F7D58048-655F-4668-8039-D6B666A82FEE}", 0xFF, 0x00, 0x00},
      // DFU interfaces, in the application (runtime) and in the bootloader.
      {"{F253955F-DD15-45F6-89B1-89EE6604629B}", 0xFE, 0x01, InterfaceClass::kAnyProtocol},
      {"{14CF0AEA-726D-4256-9A70-89B4A6701E4A}", 0xFE, 0x01, InterfaceClass::kAnyProtocol},
      // The audio driver's device classes.
      {"{9B1B3230-0B98-4AAE-A97A-8A4CF8CC7DEE}", 0x01, 0x01, InterfaceClass::kAnyProtocol},
      {"{B51ABEE2-1C32-4c4f-B2C0-C3EB5B6F35C5}", 0x01, 0x01, InterfaceClass::kAnyProtocol},
  };
  for (const Case& c : cases) {
    InterfaceClass found;
    ASSERT_EQ(kit().interfaceClassOf(guid(c.guid), &found), usbkit::kOk) << c.guid;
    EXPECT_EQ(found.interfaceClass, c.interfaceClass) << c.guid;
    EXPECT_EQ(found.interfaceSubClass, c.subClass) << c.guid;
    EXPECT_EQ(found.interfaceProtocol, c.protocol) << c.guid;
  }
  InterfaceClass unknown;
  // Well formed but not in the table: the answer differs from the kInvalidFormat that a malformed
  // text gets.
  EXPECT_EQ(kit().interfaceClassOf(guid("{00000000-1111-2222-3333-444444444444}"), &unknown),
            usbkit::kNotSupported);
}

TEST(HmacSha256, GivesTheStandardDigests) {
  // RFC 4231 test cases 1 and 2, and 6 (a key longer than the block).
  struct Case {
    // Key and data are passed with their sizes, so the 131-byte key reaches the kit whole and no
    // terminating zero is hashed.
    std::string key;
    std::string data;
    const char* digest;
  };
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) {
    uint8_t digest[32] = {};
    ASSERT_EQ(kit().hmacSha256(reinterpret_cast<const uint8_t*>(c.key.data()), c.key.size(),
                               reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), digest),
              usbkit::kOk);
    std::string hex;
    for (uint8_t byte : digest) {
      static const char kDigits[] = "0123456789abcdef";
      // High half first, in lower case like the expected digests: 0xb0 becomes 'b' and then '0'.
      // The 32 bytes give 64 digits.
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(hex, c.digest) << c.data;
  }
}

}  // namespace
