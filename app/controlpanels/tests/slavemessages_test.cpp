/*
 * Checks the query that is written for a device and the update that is read back as a reference to
 * its master. Payloads are built by hand as JSON or UBJSON, packed with zlib for the compressed
 * codes, and wrapped in a network body that only points at their bytes. The reader gets the body's
 * header, picks the format by its code, and either fills the reference or returns false.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "controlpanels/slavemessages.h"
#include "foundation/storage/messageattributes.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"

namespace Gearbay {
namespace {

using SlaveMessages::MasterReference;

constexpr const char* kMasterClass = "{A07556CA-0459-430A-A1AF-37D0B6F5ED94}";

// The arguments are put in unescaped, so they must not contain quotes or backslashes.
std::string jsonUpdate(const char* classId, const char* key) {
  return std::string(R"({"id":"UpdateSlave","classId":")") + classId + R"(","persistentId":")" + key + "\"}";
}

// UBJSON of the same object, written by hand: keys without a type marker,
// every text as 'S', its length as an int8.
std::string ubjsonUpdate(const char* classId, const char* key) {
  // The pair id and UpdateSlave becomes i, 2, id, S, i, 11, UpdateSlave, with the lengths as
  // single bytes. An int8 ends at 127, which is enough for the 38 characters of a class ID.
  auto field = [](const std::string& name, const std::string& value) {
    return std::string(1, 'i') + char(name.size()) + name + "Si" + char(value.size()) + value;
  };
  return "{" + field("id", "UpdateSlave") + field("classId", classId) + field("persistentId", key) + "}";
}

std::string zlibOf(const std::string& data) {
  // Starts with room for the worst case. compress() then sets size to the length it really used,
  // and without the later resize zero bytes would trail the stream.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// The body points into payload and copies nothing, so the string must outlive any reading of its
// data. header.size keeps its default here, and a test that needs a wrong one sets it afterwards.
Deziv::MessageBody bodyOf(uint32_t code, const std::string& payload, int32_t sender) {
  Deziv::MessageBody body;
  body.header.code = code;
  body.header.sender = sender;
  body.header.receiver = 1;
  body.data = payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());
  return body;
}

std::string textOf(const QEL::String& text) { return QEL::MutableCString::fromString(text, QEL::kEncodingUtf8).str(); }

TEST(SlaveMessages, QuerySlaveIsJsonAddressedFromTheReceiverToTheServer) {
  QEL::MessageBodyBuffer out;
  ASSERT_TRUE(SlaveMessages::writeQuerySlave(out, 7, 42));
  const Deziv::MessageBody sent = SlaveMessages::toNetworkBody(out.body);
  EXPECT_EQ(sent.header.code, Deziv::MessageBody::kJson);
  // This is the size of the record itself. The length of the JSON is given separately in dataSize.
  EXPECT_EQ(sent.header.size, 32u);
  EXPECT_EQ(sent.header.sender, 7);
  EXPECT_EQ(sent.header.receiver, 42);
  ASSERT_GT(sent.dataSize, 0);

  // What the device reads: the identifier and nothing else.
  QEL::MessageAttributes read;
  ASSERT_TRUE(read.loadFromData(out.body));
  EXPECT_STREQ(read.getID(), "QuerySlave");
  // The identifier counts as an attribute, so one means that nothing was sent besides it.
  EXPECT_EQ(read.countAttributes(), 1);
}

TEST(SlaveMessages, UpdateSlaveIsReadInEveryBodyFormat) {
  const std::string json = jsonUpdate(kMasterClass, "amp-1");
  const std::string ubjson = ubjsonUpdate(kMasterClass, "amp-1");
  const struct {
    uint32_t code;
    std::string payload;
  } cases[] = {
      {Deziv::MessageBody::kJson, json},
      {Deziv::MessageBody::kUbjson, ubjson},
      {Deziv::MessageBody::kCompressedJson, zlibOf(json)},
      {Deziv::MessageBody::kCompressedUbjson, zlibOf(ubjson)},
  };
  QEL::UID expectedClass{};
  // The expected class is compared as a parsed UID, so the check does not depend on how the text
  // is written.
  ASSERT_TRUE(QEL::parseUID(expectedClass, kMasterClass));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Deziv::MessageBody body = bodyOf(c.code, c.payload, 1234);
    MasterReference master;
    ASSERT_TRUE(SlaveMessages::readUpdateSlave(&body.header, master));
    EXPECT_EQ(master.sender, 1234);
    EXPECT_TRUE(master.masterClass == expectedClass);
    EXPECT_EQ(textOf(master.masterKey), "amp-1");
  }
}

TEST(SlaveMessages, AMissingOrDamagedMasterClassReadsAsAllZero) {
  for (const char* classId : {"", "not a uid", "{A07556CA-0459}"}) {
    SCOPED_TRACE(classId);
    const std::string payload = jsonUpdate(classId, "amp-1");
    const Deziv::MessageBody body = bodyOf(Deziv::MessageBody::kJson, payload, 3);
    MasterReference master;
    master.masterClass.data1 = 1;  // a reading must not leave an earlier value
    // A bad class does not make the message unreadable: the call still succeeds and only the class
    // is blanked.
    ASSERT_TRUE(SlaveMessages::readUpdateSlave(&body.header, master));
    EXPECT_TRUE(master.masterClass == QEL::UID{});
  }
}

TEST(SlaveMessages, EverythingButAReadableUpdateSlaveIsRefused) {
  const std::string update = jsonUpdate(kMasterClass, "amp-1");
  const std::string query = R"({"id":"QuerySlave"})";
  // Cut in the middle, so the closing brace is missing and the object can't be complete.
  const std::string damaged = update.substr(0, update.size() / 2);
  // The first two bytes form a well-formed zlib header, so the failure comes while the data behind
  // it is unpacked.
  const std::string notZlib = "\x78\x9c garbage";

  struct Case {
    const char* what;
    Deziv::MessageBody body;
  };
  Case cases[] = {
      {"another message", bodyOf(Deziv::MessageBody::kJson, query, 3)},
      {"another code", bodyOf(Deziv::recordCode("KA"), update, 3)},
      {"cut JSON", bodyOf(Deziv::MessageBody::kJson, damaged, 3)},
      {"damaged deflate", bodyOf(Deziv::MessageBody::kCompressedJson, notZlib, 3)},
      {"JSON read as UBJSON", bodyOf(Deziv::MessageBody::kUbjson, update, 3)},
      {"no data", bodyOf(Deziv::MessageBody::kJson, std::string(), 3)},
  };
  // These three bodies start out readable and have one field spoiled each, so a refusal can be due
  // to that field alone.
  Deziv::MessageBody negative = bodyOf(Deziv::MessageBody::kJson, update, 3);
  negative.dataSize = -5;
  Deziv::MessageBody nullData = bodyOf(Deziv::MessageBody::kJson, update, 3);
  nullData.data = nullptr;
  Deziv::MessageBody shortRecord = bodyOf(Deziv::MessageBody::kJson, update, 3);
  // The record now claims to end after its header. The data pointer and its size lie beyond that,
  // so the reader must refuse before it uses them, even though they are valid here.
  shortRecord.header.size = sizeof(Deziv::NetworkRecordHeader);

  for (const Case& c : cases) {
    MasterReference master;
    EXPECT_FALSE(SlaveMessages::readUpdateSlave(&c.body.header, master)) << c.what;
  }
  MasterReference master;
  EXPECT_FALSE(SlaveMessages::readUpdateSlave(&negative.header, master)) << "negative size";
  EXPECT_FALSE(SlaveMessages::readUpdateSlave(&nullData.header, master)) << "size without data";
  EXPECT_FALSE(SlaveMessages::readUpdateSlave(&shortRecord.header, master)) << "a record shorter than a body";
  // A null header is a permitted argument and gives the same refusal, without being read.
  EXPECT_FALSE(SlaveMessages::readUpdateSlave(nullptr, master));
}

}  // namespace
}  // namespace Gearbay
