#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/data/coreattributes.h"
#include "core/data/coredocument.h"
#include "core/data/coremessagebody.h"
#include "core/io/corememorystream.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"
#include "foundation/storage/messagebody.h"

namespace {

// Documents whose values both sides carry exactly: floats that a 32-bit
// UBJSON float holds, integers across every marker width, long and escaped
// texts, nesting, arrays of mixed kinds, a boolean (read back as 1), names
// longer than the plug-in keeps (cut between characters), and text that is
// not UTF-8 at all, which only the plug-in reads (its reader takes bytes as
// they come; the application's refuses such a document).
struct AgreementDocument {
  std::string json;
  bool applicationReadsIt = true;
};

std::string longDocument() {
  return R"({"id": "SynchronizePart", "text": ")" + std::string(70000, 'L') + R"(", "after": 1})";
}

std::vector<AgreementDocument> agreementDocuments() {
  std::string accents, euros;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
  for (int i = 0; i < 11; ++i) euros += "\xE2\x82\xAC";
  return {
      {R"({"id": "Synchronize", "n": -3, "big": 5000000000, "f": 2.5, "t": true,
        "s": "t\u00ebxt \"q\" \\ / \t", "nested": {"list": [1, 2], "deep": {"x": -0.25}},
        "a": [1, "x", {"k": 1}, [], {}]})"},
      {R"({})"},
      {R"({"id": "SubscriptionReply", "values": [0, 127, 128, 255, 256, -128, -129, 32767, 32768, 40000,
        -2147483647, -2147483648, 2147483647, 2147483648, -9223372036854775807]})"},
      {longDocument()},
      {R"({"id": "SynchronizePart", ")" + accents + R"(": 1, "nested": {"a)" + euros + R"(": [")" + accents + R"("]}})"},
      {"{\"id\": \"\xE9t\xE9 \xE0 Z\xFCrich, caf\xE9 cr\xE8me\", \"caf\xE9\": \"\xC3\xA9\xE2\x82\"}", false},
  };
}
// The plug-in's compact JSON of a tree: equal texts, equal trees.
std::string canonical(const CoreAttributes& tree) {
  CoreMemoryStream stream;
  EXPECT_TRUE(CoreDocumentWriter(stream, kCoreJson, CoreDocumentWriter::kCompact).write(tree));
  return std::string(reinterpret_cast<const char*>(stream.data()), std::size_t(stream.size()));
}

std::string canonicalOfJson(const std::string& json) {
  CoreAttributes tree;
  CoreMemoryStream stream(json.data(), int32_t(json.size()));
  EXPECT_TRUE(CoreDocumentReader(stream, kCoreJson).read(tree)) << json.substr(0, 200);
  return canonical(tree);
}

// The application's tree, seen through the plug-in's reader.
std::string canonical(QEL::Attributes& tree) {
  QEL::MemoryStreamObject stream;
  QEL::JsonArchive archive(&stream, 0);
  EXPECT_TRUE(archive.saveAttributes("", tree));
  return canonicalOfJson(std::string(static_cast<const char*>(stream.getData()), std::size_t(stream.getLength())));
}

std::string compressed(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      uLong(data.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

bool isUbjson(uint32_t code) { return code == kCoreBodyUbjson || code == kCoreBodyCompressedUbjson; }
bool isCompressed(uint32_t code) { return code == kCoreBodyCompressedJson || code == kCoreBodyCompressedUbjson; }

const uint32_t kCodes[] = {kCoreBodyJson, kCoreBodyUbjson, kCoreBodyCompressedJson, kCoreBodyCompressedUbjson};

// Both sides number the codes alike.
static_assert(kCoreBodyJson == QEL::MessageBody::kJson);
static_assert(kCoreBodyUbjson == QEL::MessageBody::kUBJson);
static_assert(kCoreBodyCompressedJson == QEL::MessageBody::kCompressedJson);
static_assert(kCoreBodyCompressedUbjson == QEL::MessageBody::kCompressedUBJson);
static_assert(sizeof(CoreMessageBody) == sizeof(QEL::MessageBody));

std::string codeName(uint32_t code) { return {char(code >> 8), char(code & 0xFF)}; }

TEST(MessageBodyAgreement, ThePlugInWritesWhatTheApplicationReads) {
  for (const AgreementDocument& row : agreementDocuments()) {
    const std::string& document = row.json;
    CoreMessageAttributes source;
    CoreMemoryStream text(document.data(), int32_t(document.size()));
    ASSERT_TRUE(CoreDocumentReader(text, kCoreJson).read(source));
    source.sender = 5;
    source.receiver = -6;
    const std::string expected = canonical(source);
    for (uint32_t code : kCodes) {
      CoreEncodedMessageBody encoded;
      ASSERT_TRUE(encodeMessageBodyAs(encoded, source, code));
      QEL::MessageBody body;
      static_assert(sizeof body == sizeof encoded.body);
      std::memcpy(static_cast<void*>(&body), &encoded.body, sizeof body);  // the record as it crosses the network library

      QEL::MessageAttributes message;
      ASSERT_TRUE(message.loadFromData(body)) << codeName(code) << " " << expected.substr(0, 80);
      EXPECT_EQ(message.getArg(0).intValue, 5);
      EXPECT_EQ(message.getArg(1).intValue, -6);
      EXPECT_EQ(canonical(message), expected) << codeName(code);
    }
  }
}

TEST(MessageBodyAgreement, TheApplicationWritesWhatThePlugInReads) {
  for (const AgreementDocument& row : agreementDocuments()) {
    if (!row.applicationReadsIt) continue;
    const std::string& document = row.json;
    // The application's tree, made by its own reader.
    QEL::MessageAttributes source;
    QEL::MessageBody jsonBody;
    jsonBody.formatCode = QEL::MessageBody::kJson;
    jsonBody.data = const_cast<char*>(document.data());
    jsonBody.dataSize = int32_t(document.size());
    jsonBody.sender = 7;
    jsonBody.receiver = -8;
    ASSERT_TRUE(source.loadFromData(jsonBody));
    const std::string expected = canonicalOfJson(document);

    // 'JM' as the application sends it; the other codes as a sender of
    // them would make them: the UBJSON archive, then zlib.
    QEL::MessageBodyBuffer sent;
    ASSERT_TRUE(source.saveToData(sent));
    std::string json(static_cast<const char*>(sent.body.data), std::size_t(sent.body.dataSize));
    QEL::MemoryStreamObject ubjsonStream;
    QEL::UBJsonArchive archive(&ubjsonStream, 0);
    ASSERT_TRUE(archive.saveAttributes("", source));
    std::string ubjson(static_cast<const char*>(ubjsonStream.getData()), std::size_t(ubjsonStream.getLength()));

    for (uint32_t code : kCodes) {
      std::string payload = isUbjson(code) ? ubjson : json;
      if (isCompressed(code)) payload = compressed(payload);
      CoreMessageBody body;
      std::memcpy(static_cast<void*>(&body), &sent.body, sizeof body);
      body.code = code;
      body.data = payload.data();
      body.dataSize = int32_t(payload.size());

      CoreMessageAttributes target;
      decodeMessageBody(target, body);
      EXPECT_EQ(target.sender, 7);
      EXPECT_EQ(target.receiver, -8);
      EXPECT_EQ(canonical(target), expected) << codeName(code);
    }
  }
}

}  // namespace
