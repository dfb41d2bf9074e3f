/*
 * Checks that message bodies survive the trip between an attribute tree and raw bytes, as JSON or
 * UBJSON, plain or zlib-compressed. bodyOf wraps hand-made bytes for decodeMessageBody, while
 * dataOf copies out what the encoding calls produced. Bad input gets as much attention as good: a
 * refused body leaves an empty tree but still delivers its sender and receiver. The remaining
 * tests cover who owns the encoded bytes and the value budget that keeps a small compressed body
 * from growing into a huge tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "core/data/coreattributequeue.h"
#include "core/data/coreattributes.h"
#include "core/data/coredocumenthandler.h"
#include "core/data/coremessagebody.h"
#include "core/io/corememorystream.h"

namespace {

// compressBound gives the worst-case size, so the buffer is large enough at the start; compress2
// then overwrites size with the real length, and the resize cuts off the unused tail.
std::string zlibCompress(const std::string& text, int level = 1) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            uLong(text.size()), level);
  out.resize(size);
  return out;
}

// The body only points into data, so the string passed in must outlive it; the callers keep theirs
// in a local variable or a case table.
CoreMessageBody bodyOf(uint32_t code, const std::string& data, int32_t sender = 7, int32_t receiver = 9) {
  CoreMessageBody body;
  body.code = code;
  body.sender = sender;
  body.receiver = receiver;
  body.data = data.data();
  body.dataSize = int32_t(data.size());
  return body;
}

std::string dataOf(const CoreEncodedMessageBody& encoded) {
  return std::string(static_cast<const char*>(encoded.body.data), std::size_t(encoded.body.dataSize));
}

TEST(CoreMessageBody, DecodesEveryCode) {
  struct Case {
    uint32_t code;
    std::string data;
    int32_t members;  // -1: empty tree expected
  };
  const std::string json = "{\"id\": \"Synchronize\", \"n\": 3}";
  // The explicit length adds up as 1 for the opening brace, 4 for the name id, 14 for its value, 3
  // for the name n, 2 for the number and 1 for the closing brace: 25 bytes.
  const std::string ubjson = std::string("{\x69\x02id\x53\x69\x0BSynchronize\x69\x01n\x69\x03}", 25);
  const Case cases[] = {
      {kCoreBodyJson, json, 2},
      {kCoreBodyUbjson, ubjson, 2},
      {kCoreBodyCompressedJson, zlibCompress(json), 2},
      {kCoreBodyCompressedUbjson, zlibCompress(ubjson), 2},
      {kCoreBodyUbjson, "{}", 0},
      {coreBodyCode("XX"), json, -1},
      {kCoreBodyJson | 0x10000, json, -1},  // upper bits make it no code of ours
      {kCoreBodyJson, json.substr(0, json.size() - 1), -1},
      {kCoreBodyUbjson, ubjson.substr(0, 10), -1},
      {kCoreBodyCompressedJson, zlibCompress(json).substr(0, 12), -1},
      {kCoreBodyCompressedJson, json, -1},  // not compressed at all
      {kCoreBodyCompressedUbjson, "", -1},
  };
  for (const Case& c : cases) {
    CoreMessageAttributes target;
    // The leftover member shows that decoding clears the target first; if it stayed, a refused
    // body would count 1 instead of 0.
    target.setInteger("stale", 1);
    decodeMessageBody(target, bodyOf(c.code, c.data));
    EXPECT_EQ(target.sender, 7);
    EXPECT_EQ(target.receiver, 9);
    EXPECT_EQ(target.count(), c.members < 0 ? 0 : c.members) << std::hex << c.code;
    if (c.members == 2) {
      EXPECT_EQ(target.getString("id"), "Synchronize");
      EXPECT_EQ(target.getInteger("n"), 3);
    }
  }
}

TEST(CoreMessageBody, BadSizesReadAsNoData) {
  std::string json = "{\"a\": 1}";
  CoreMessageBody negative = bodyOf(kCoreBodyJson, json);
  // Here the pointer is good and the size is not; the second body is the reverse, a null pointer
  // with a size of 8.
  negative.dataSize = -5;
  CoreMessageBody missing = bodyOf(kCoreBodyCompressedJson, json);
  missing.data = nullptr;
  for (const CoreMessageBody& body : {negative, missing}) {
    CoreMessageAttributes target;
    decodeMessageBody(target, body);
    EXPECT_TRUE(target.empty());
  }
}

TEST(CoreMessageBody, EncodesCompactJson) {
  CoreMessageAttributes source;
  source.sender = 3;
  source.receiver = -4;
  source.setString("id", "SubscriptionReply");
  CoreEncodedMessageBody encoded;
  encodeMessageBody(encoded, source);
  EXPECT_EQ(encoded.body.code, 0x4A4Du);
  // This field is not the length of the text: the JSON below is 27 bytes long, and that number is
  // in dataSize.
  EXPECT_EQ(encoded.body.size, 32u);
  EXPECT_EQ(encoded.body.sender, 3);
  EXPECT_EQ(encoded.body.receiver, -4);
  EXPECT_EQ(dataOf(encoded), "{\"id\": \"SubscriptionReply\"}");
  // The body points into the buffer held by encoded, so it can be used only while encoded lives
  // and keeps that buffer.
  EXPECT_EQ(encoded.body.data, encoded.data.data());
}

TEST(CoreMessageBody, EveryCodeRoundTrips) {
  CoreMessageAttributes source;
  source.sender = 11;
  source.receiver = 12;
  source.setString("id", "SynchronizePart");
  CoreAttributeQueue* values = source.append("values")->makeArray();
  for (int i = 0; i < 2000; ++i) values->append()->setInteger(i);
  // 0.25 is exact in a 32-bit float, so it compares equal even after UBJSON, which stores floats
  // in 32 bits.
  source.append("param")->makeObject()->setFloat("value", 0.25);

  for (uint32_t code : {kCoreBodyJson, kCoreBodyUbjson, kCoreBodyCompressedJson, kCoreBodyCompressedUbjson}) {
    CoreEncodedMessageBody encoded;
    ASSERT_TRUE(encodeMessageBodyAs(encoded, source, code));
    EXPECT_EQ(encoded.body.code, code);
    CoreMessageAttributes back;
    decodeMessageBody(back, encoded.body);
    EXPECT_EQ(back.sender, 11);
    EXPECT_EQ(back.receiver, 12);
    EXPECT_EQ(back.getString("id"), "SynchronizePart") << std::hex << code;
    ASSERT_NE(back.getArray("values"), nullptr);
    EXPECT_EQ(back.getArray("values")->at(1999)->getInteger(), 1999);
    EXPECT_EQ(back.getObject("param")->getFloat("value"), 0.25);
  }
}

TEST(CoreMessageBody, CompressingTakesTheStreamOverAndFreesOldData) {
  CoreEncodedMessageBody encoded;
  CoreMemoryStream first;
  first.write("abc", 3);
  // Noted before the call, because the stream gives its buffer away and reports size 0 afterwards.
  const uint8_t* buffer = first.data();
  ASSERT_TRUE(compressMessageBody(encoded, first, false));
  EXPECT_EQ(encoded.body.data, buffer);  // taken over, not copied
  EXPECT_EQ(encoded.body.dataSize, 3);
  EXPECT_EQ(first.size(), 0);

  std::string text(10000, 'z');
  CoreMemoryStream second;
  second.write(text.data(), int32_t(text.size()));
  // The same target is used again while it still holds the three bytes from the first call, so
  // this call has to replace them.
  ASSERT_TRUE(compressMessageBody(encoded, second, true));
  EXPECT_LT(encoded.body.dataSize, 200);
  uLongf size = uLongf(text.size());
  std::string inflated(size, '\0');
  // uncompress fails if the output needs more than size bytes, and a shorter output would leave
  // zero bytes at the end of inflated, so both checks together prove the exact length.
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       static_cast<const Bytef*>(encoded.body.data), uLong(encoded.body.dataSize)),
            Z_OK);
  EXPECT_EQ(inflated, text);

  const char lent[] = "lent";
  CoreMemoryStream view(lent, 4);
  ASSERT_TRUE(compressMessageBody(encoded, view, false));
  EXPECT_NE(encoded.body.data, static_cast<const void*>(lent));  // a view's bytes are copied
  EXPECT_EQ(dataOf(encoded), "lent");
}

// A few kilobytes of compressed 'T' markers (or ",1") inflate to
// millions of values, each of which would cost a node. Past the value
// budget a body fails as a damaged one does, in either document format and
// at any depth; up to it the tree is built.
TEST(CoreMessageBody, ASmallBodyCannotUnfoldIntoAHugeTree) {
  const int32_t budget = int32_t(kCoreMaxDocumentValues);
  // The root container is one of the values.
  auto ubjsonTrues = [](int32_t count) { return "[" + std::string(std::size_t(count), 'T') + "]"; };
  auto jsonOnes = [](int32_t count) {
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i) text += i == 0 ? "1" : ",1";
    return text + "]";
  };
  // Each member takes four bytes: the length marker, the length 1, the name k and a true value.
  // The names repeat, yet each member counts towards the budget.
  auto ubjsonMembers = [](int32_t count) {
    std::string text = "{";
    for (int32_t i = 0; i < count; ++i) text += "i\x01kT";
    return text + "}";
  };
  struct Case {
    const char* what;
    uint32_t code;
    std::string data;
    int32_t elements;  // -1: refused
  };
  // In the last case the erase drops only the closing bracket, at index 2 * budget - 4. The root,
  // budget - 2 ones and the inner array then make exactly budget values, and the 1 inside that
  // array is the first one too many.
  const Case cases[] = {
      {"UBJSON at the budget", kCoreBodyCompressedUbjson, zlibCompress(ubjsonTrues(budget - 1), 9), budget - 1},
      {"a 4 KB body of four million values", kCoreBodyCompressedUbjson, zlibCompress(ubjsonTrues(4000000), 9), -1},
      {"members one past it", kCoreBodyCompressedUbjson, zlibCompress(ubjsonMembers(budget), 9), -1},
      // The value past the budget is the first of an array, which an empty
      // array would not have either.
      {"JSON with its last value past it", kCoreBodyCompressedJson,
       zlibCompress(jsonOnes(budget - 2).erase(std::size_t(2 * budget - 4)) + ",[1]]", 9), -1},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.data.size(), 12000u) << c.what;  // small bodies, all of them
    CoreMessageAttributes target;
    decodeMessageBody(target, bodyOf(c.code, c.data));
    EXPECT_EQ(target.sender, 7) << c.what;
    if (c.elements < 0) {
      EXPECT_TRUE(target.empty()) << c.what;
    } else {
      // A top-level array has no name of its own, so it is looked up under the empty one.
      CoreAttributeQueue* array = target.getArray("");
      ASSERT_NE(array, nullptr) << c.what;
      EXPECT_EQ(array->count(), c.elements) << c.what;
    }
  }
}

}  // namespace
