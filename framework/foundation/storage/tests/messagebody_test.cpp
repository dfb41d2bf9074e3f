/*
 * Checks how a message travels as a fixed 32-byte record that points to a payload in JSON, UBJSON
 * or either of them compressed with zlib. Helpers make payloads with the archives and with zlib,
 * bodyOf wraps them in a MessageBody, and loadFromData turns them into a tree with two arguments;
 * saveToData goes the other way into a MessageBodyBuffer. A body made by bodyOf merely points at
 * its string, which must live until the load is done. Further tests cover the decompressor kept
 * per thread, limits on what a payload may unfold into, and the message and stream objects
 * themselves.
 */
#include <gtest/gtest.h>

#include "foundation/tests/foundationtesting.h"
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/storage/attributequeue.h"
#include "foundation/storage/jsonarchive.h"
#include "foundation/storage/memorystreamobject.h"
#include "foundation/storage/messageattributes.h"
#include "foundation/storage/messagebody.h"
#include "foundation/object/storage.h"
#include "qel/transform.h"

namespace QEL {
namespace {

using FoundationTesting::intValue;
using FoundationTesting::floatValue;
using namespace std::string_literals;

// A typed payload object: travels with its class name.
class BodyPoint : public Object {
  QEL_DECLARE_CLASS(BodyPoint)
 public:
  int64_t x = 0;

  bool load(const Storage& storage) override {
    Variant value;
    storage.getAttributes()->getAttribute(value, "x");
    x = value.intValue;
    return true;
  }
  bool save(const Storage& storage) const override {
    Variant value;
    // load reads the entry back under this same name, so the two must change together.
    storage.getAttributes()->setAttribute("x", value.setInt(x), 0);
    return true;
  }
};
QEL_DEFINE_CLASS(BodyPoint, Object, "Test.BodyPoint");
[[maybe_unused]] const bool bodyPointIsDocumentValue = (BodyPoint::metaClass.markDocumentValue(), true);



std::string contentsOf(MemoryStreamObject& stream) {
  // Goes by the stream's length, since UBJSON payloads may contain zero bytes.
  return std::string(static_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getLength()));
}

// The tree as compact untyped JSON: equal texts mean equal trees.
std::string canonical(Attributes& tree) {
  MemoryStreamObject stream;
  // With flags 0 an object such as BodyPoint is written as an empty value, so its contents do not
  // take part in the comparison. Tests that care about them look at the object separately.
  JsonArchive archive(&stream, 0);
  EXPECT_TRUE(archive.saveAttributes("", tree));
  return contentsOf(stream);
}

std::string serialized(Attributes& tree, bool ubjson) {
  MemoryStreamObject stream;
  if (ubjson) {
    // kTypedObjects writes the class name along with the object; without it the reader could not
    // make the BodyPoint again.
    UBJsonArchive archive(&stream, JsonArchive::kTypedObjects);
    EXPECT_TRUE(archive.saveAttributes("", tree));
  } else {
    JsonArchive archive(&stream, JsonArchive::kTypedObjects);
    EXPECT_TRUE(archive.saveAttributes("", tree));
  }
  return contentsOf(stream);
}

// A zlib stream of head, count times unit, then tail, made without holding
// the repeats all at once.
std::string compressedRepeats(const std::string& head, const std::string& unit, size_t count,
                              const std::string& tail) {
  z_stream zlib{};
  EXPECT_EQ(deflateInit(&zlib, Z_BEST_SPEED), Z_OK);
  std::string out;
  char buffer[1 << 16];
  auto push = [&](const std::string& piece, int flush) {
    // The input pointer of zlib may lack const, but deflate does not write through it.
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zlib.avail_in = static_cast<uInt>(piece.size());
    int status = Z_OK;
    // A full output buffer means that more may be waiting, so deflate runs again. The final piece
    // must go on until Z_STREAM_END, or the stream would lack its end and checksum.
    do {
      zlib.next_out = reinterpret_cast<Bytef*>(buffer);
      zlib.avail_out = sizeof buffer;
      status = deflate(&zlib, flush);
      out.append(buffer, sizeof buffer - zlib.avail_out);
    } while (zlib.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  };
  push(head, Z_NO_FLUSH);
  // Pieces of about 1 MiB keep memory use small. A unit of two bytes gives 524288 repeats per
  // piece; a unit larger than 1 MiB still gives one.
  const size_t perPiece = std::max<size_t>(1, (1 << 20) / unit.size());
  std::string piece;
  for (size_t i = 0; i < perPiece; ++i) {
    piece += unit;
  }
  for (size_t left = count; left > 0;) {
    const size_t now = std::min(left, perPiece);
    // The last piece is cut at a whole unit. For 33,000,000 units of two bytes, 62 full pieces are
    // followed by one with 494,144 units.
    push(now == perPiece ? piece : piece.substr(0, now * unit.size()), Z_NO_FLUSH);
    left -= now;
  }
  // Needed even for an empty tail, because Z_FINISH is what closes the stream.
  push(tail, Z_FINISH);
  deflateEnd(&zlib);
  return out;
}

std::string compressed(const std::string& data) {
  // size goes in as the room available, the upper bound for this input, and comes back as the
  // length really used. The string is trimmed to that afterwards.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      data.size(), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// A zlib stream of count zero bytes, made without holding them all.
std::string compressedZeros(size_t count) { return compressedRepeats("", std::string(1, '\0'), count, ""); }

MessageBody bodyOf(uint32_t code, std::string& payload, int32_t sender = 0, int32_t receiver = 0) {
  MessageBody body;
  body.formatCode = code;
  body.sender = sender;
  body.receiver = receiver;
  // Stores the address of the caller's string without copying. That is why payload is a plain
  // reference, which does not accept a temporary.
  body.data = payload.data();
  body.dataSize = static_cast<int32_t>(payload.size());
  return body;
}

// id "UpdateSlave", numbers, a text, a nested list with a queue, a typed object.
void fillSample(Attributes& tree) {
  tree.setString("id", "UpdateSlave");
  tree.setAttribute("n", intValue(-3), 0);
  tree.setAttribute("f", floatValue(2.5), 0);
  tree.setString("s", "text");
  auto* nested = new Attributes;
  // Queueing twice under one name collects both values in a queue at "list", which the archives
  // write as an array.
  nested->queueAttribute("list", intValue(1), 0);
  nested->queueAttribute("list", intValue(2), 0);
  // The nested list is handed over here and the point further below; this function releases
  // neither.
  tree.setObjectAttribute("nested", nested);
  auto* point = new BodyPoint;
  point->x = 77;
  tree.setObjectAttribute("point", point);
}

// ---- The record ----

TEST(MessageBodyRecord, LayoutIsLittleEndianAtFixedOffsets) {
  MessageBody body;
  body.formatCode = MessageBody::kCompressedJson;
  body.sender = -1;
  body.receiver = 7;
  // Every byte of the pointer is different, so a wrong order or a wrong offset shows up in the
  // comparison.
  body.data = reinterpret_cast<void*>(uintptr_t{0x1122334455667788});
  body.dataSize = 0x01020304;
  unsigned char bytes[sizeof(MessageBody)];
  std::memcpy(bytes, &body, sizeof bytes);
  // Four bytes each for code, record size, sender and receiver, then an eight-byte pointer at
  // offset 16, the data size at 24 and four zero bytes. The 32 at offset 4 is set by the record
  // itself, not by this test.
  const unsigned char expected[32] = {0x4D, 0x5A, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0,
                                      0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 4, 3, 2, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
}

TEST(MessageBodyRecord, FormatCodesAreTwoLettersFirstInTheHigherByte) {
  const struct {
    uint32_t code;
    char first;
    char second;
  } codes[] = {{MessageBody::kJson, 'J', 'M'},
               {MessageBody::kUBJson, 'U', 'B'},
               {MessageBody::kCompressedJson, 'Z', 'M'},
               {MessageBody::kCompressedUBJson, 'Z', 'B'}};
  for (const auto& c : codes) {
    // For example 'J' and 'M' give 0x4A00 | 0x4D = 0x4A4D, which lies in memory as 4D 4A. The
    // casts to uint8_t keep a signed char from spreading its sign into the upper bits.
    EXPECT_EQ(c.code, (uint32_t(uint8_t(c.first)) << 8) | uint8_t(c.second)) << c.first << c.second;
  }
}

// ---- Reading ----

TEST(MessageBodyCodec, AllFourCodesDecodeToTheSameTree) {
  Attributes source;
  fillSample(source);
  std::string json = serialized(source, false);
  std::string ubjson = serialized(source, true);
  std::string zjson = compressed(json);
  std::string zubjson = compressed(ubjson);
  struct Case {
    uint32_t code;
    std::string* payload;
  };
  const Case cases[] = {{MessageBody::kJson, &json},
                        {MessageBody::kUBJson, &ubjson},
                        {MessageBody::kCompressedJson, &zjson},
                        {MessageBody::kCompressedUBJson, &zubjson}};
  // All four payloads are measured against the source tree and not against each other, so an error
  // common to them would still be seen.
  const std::string expected = canonical(source);
  for (const Case& c : cases) {
    MessageAttributes message;
    ASSERT_TRUE(message.loadFromData(bodyOf(c.code, *c.payload))) << std::hex << c.code;
    EXPECT_EQ(canonical(message), expected) << std::hex << c.code;
    // The canonical text shows the point as an empty value, so the object is checked here by its
    // class and its field.
    auto* point = castObject<BodyPoint>(message.getObject("point"));
    ASSERT_NE(point, nullptr) << "typed objects are made again";
    EXPECT_EQ(point->x, 77);
    EXPECT_STREQ(message.getID(), "UpdateSlave");
  }
}

TEST(MessageBodyCodec, HeaderValuesBecomeTheArgumentsAndGoBackUnchanged) {
  std::string json = R"({"id": "x"})";
  MessageAttributes message;
  ASSERT_TRUE(message.loadFromData(bodyOf(MessageBody::kJson, json, -1, 7)));
  // The sender from the record becomes argument 0 and the receiver argument 1. The -1 shows that
  // the header values are read as signed.
  EXPECT_EQ(message.getArgCount(), 2);
  EXPECT_EQ(message.getArg(0).valueType(), VariantRecord::kInt);
  EXPECT_EQ(message.getArg(0).intValue, -1);
  EXPECT_EQ(message.getArg(1).intValue, 7);
  EXPECT_EQ(message.getArg(5).intValue, 7) << "any index but 0 is the second argument";

  MessageBodyBuffer out;
  ASSERT_TRUE(message.saveToData(out));
  EXPECT_EQ(out.body.sender, -1);
  EXPECT_EQ(out.body.receiver, 7);
  EXPECT_EQ(out.body.recordSize, 32u);
}

TEST(MessageBodyCodec, UnreadableBodiesGiveAnEmptyTreeAndFalse) {
  std::string json = R"({"a": 1, "b": {"c": 2}})";
  std::string truncatedJson = json.substr(0, json.size() - 3);
  std::string zjson = compressed(json);
  std::string damaged = zjson;
  // Flipping bits in the middle harms the compressed data, and the last byte belongs to the
  // checksum of the zlib stream, so the damage is noticed there at the latest.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  damaged[damaged.size() - 1] = static_cast<char>(damaged[damaged.size() - 1] ^ 0x55);
  // Removes just the four checksum bytes. The data before them is whole, so this case requires the
  // reader to insist on a finished stream.
  std::string truncatedZ = zjson.substr(0, zjson.size() - 4);
  std::string compressedGarbage = compressed(R"({"a": 1, "b": )");
  std::string empty;
  std::string topLevelNumber = "42";
  std::string topLevelText = R"("text")";
  std::string topLevelUBJsonNumber = "i\x2a";
  struct Case {
    const char* what;
    uint32_t code;
    std::string* payload;
  };
  // 0x00014A4D is the JSON code with one extra bit above the lower half. It must be refused, so
  // the code is compared as a whole and not cut to 16 bits.
  const Case cases[] = {
      {"unknown code XX", 0x5858, &json},
      {"code with upper bits", 0x00014A4D, &json},
      {"truncated JSON", MessageBody::kJson, &truncatedJson},
      {"JSON as UBJSON", MessageBody::kUBJson, &json},
      {"damaged zlib data", MessageBody::kCompressedJson, &damaged},
      {"truncated zlib data", MessageBody::kCompressedJson, &truncatedZ},
      {"uncompressed under a compressed code", MessageBody::kCompressedJson, &json},
      {"compressed truncated JSON", MessageBody::kCompressedJson, &compressedGarbage},
      {"empty JSON", MessageBody::kJson, &empty},
      {"empty compressed", MessageBody::kCompressedUBJson, &empty},
      {"top-level number", MessageBody::kJson, &topLevelNumber},
      {"top-level text", MessageBody::kJson, &topLevelText},
      {"top-level UBJSON number", MessageBody::kUBJson, &topLevelUBJsonNumber},
  };
  for (const Case& c : cases) {
    // The message starts with an id and an entry, so an empty result proves that a failed load
    // clears the old contents.
    MessageAttributes message("Stale");
    message.setAttribute("old", intValue(1), 0);
    EXPECT_FALSE(message.loadFromData(bodyOf(c.code, *c.payload, 3, 4))) << c.what;
    EXPECT_TRUE(message.isEmpty()) << c.what;
    EXPECT_STREQ(message.getID(), "") << c.what;
    // Sender and receiver are taken from the record even when the payload cannot be read.
    EXPECT_EQ(message.getArg(0).intValue, 3) << c.what;
    EXPECT_EQ(message.getArg(1).intValue, 4) << c.what;
  }
  MessageBody nullBody;
  nullBody.formatCode = MessageBody::kJson;
  // Claims ten bytes while data was never set, so the size alone must not lead to a read.
  nullBody.dataSize = 10;
  MessageAttributes message;
  EXPECT_FALSE(message.loadFromData(nullBody));
  EXPECT_TRUE(message.isEmpty());
}

TEST(MessageBodyCodec, CompressedBodiesInARowShareTheThreadsDecompressor) {
  // Drops what earlier tests left on this thread, so the first load below has to set up the
  // decompressor again.
  MessageAttributes::releaseThreadData();
  std::string first = compressed(R"({"first": 1})");
  std::string second = compressed(R"({"second": 2})");
  // Half a stream stops the decompressor in the middle of its work, which leaves it in a state the
  // next body must not inherit.
  std::string damaged = first.substr(0, first.size() / 2);

  MessageAttributes one;
  ASSERT_TRUE(one.loadFromData(bodyOf(MessageBody::kCompressedJson, first)));
  IDataTransformer* transformer = MessageAttributes::getDecompressor().transformer;
  ASSERT_NE(transformer, nullptr);

  MessageAttributes broken;
  EXPECT_FALSE(broken.loadFromData(bodyOf(MessageBody::kCompressedJson, damaged)));

  MessageAttributes two;
  ASSERT_TRUE(two.loadFromData(bodyOf(MessageBody::kCompressedJson, second))) << "a failed body leaves it ready";
  // The same address before and after means that the transformer was used again, also across the
  // failed body, and not replaced.
  EXPECT_EQ(MessageAttributes::getDecompressor().transformer, transformer);
  EXPECT_EQ(canonical(one), R"({"first":1})");
  EXPECT_EQ(canonical(two), R"({"second":2})");
}

TEST(MessageBodyCodec, EachThreadHasItsOwnDecompressor) {
  std::string payload = compressed(R"({"v": 5})");
  MessageAttributes here;
  ASSERT_TRUE(here.loadFromData(bodyOf(MessageBody::kCompressedJson, payload)));
  const MessageAttributes::Decompressor* mine = &MessageAttributes::getDecompressor();
  const MessageAttributes::Decompressor* theirs = nullptr;
  bool loaded = false;
  int64_t value = 0;
  std::thread worker([&] {
    MessageAttributes there;
    loaded = there.loadFromData(bodyOf(MessageBody::kCompressedJson, payload));
    value = there.getInt("v");
    // Just the address is kept. Once the worker has ended, its decompressor may be gone, so theirs
    // is compared but not followed.
    theirs = &MessageAttributes::getDecompressor();
  });
  // The worker writes loaded, value and theirs without a lock; they may be read only after this
  // join.
  worker.join();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(value, 5);
  EXPECT_NE(theirs, mine);
}

TEST(MessageBodyCodec, InflatingStopsAtTheOutputLimit) {
  // One byte more than the limit allows, the smallest size that must be refused.
  std::string bomb = compressedZeros(size_t(ITransformStream::kDefaultOutputLimit) + 1);
  MessageAttributes message;
  EXPECT_FALSE(message.loadFromData(bodyOf(MessageBody::kCompressedJson, bomb)));
  EXPECT_TRUE(message.isEmpty());

  std::string small = compressed(R"({"after": true})");
  // The same message and thread can go on after the refusal. The value true reads as 1 through
  // getInt.
  ASSERT_TRUE(message.loadFromData(bodyOf(MessageBody::kCompressedJson, small)));
  EXPECT_EQ(message.getInt("after"), 1);
}

// A few kilobytes may unfold into tens of millions of tiny elements; the
// tree is bounded, not only the inflated bytes.
TEST(MessageBodyCodec, BodiesThatUnfoldIntoTooManyElementsAreRefused) {
  // 33 million zeros in a body of a few hundred kilobytes, inflating to just
  // under the byte limit.
  std::string zeros = compressedRepeats("[0", ",0", 33'000'000, "]");
  // Guards the test data: the text unfolds to 2 + 66,000,000 + 1 = 66,000,003 bytes from less than
  // 512,000 compressed ones.
  ASSERT_LT(zeros.size(), size_t(512'000));
  MessageAttributes message("Stale");
  EXPECT_FALSE(message.loadFromData(bodyOf(MessageBody::kCompressedJson, zeros)));
  EXPECT_TRUE(message.isEmpty());

  // A counted array of nulls takes no bytes per element.
  std::string counted = compressed("[$Z#l\x02\x00\x00\x00"s);
  // The count is big-endian, 0x02000000 or 33,554,432 elements, described by nine bytes before
  // compression. The s suffix matters, since a plain C string would end at the first zero byte.
  EXPECT_FALSE(message.loadFromData(bodyOf(MessageBody::kCompressedUBJson, counted)));
  EXPECT_TRUE(message.isEmpty());

  // Dense but legal: 512 counted false values in seven bytes.
  std::string dense = "[$F#I\x02\x00"s;
  // 0x0200 is 512. The bound must not turn away an array merely because its elements take no
  // bytes.
  ASSERT_TRUE(message.loadFromData(bodyOf(MessageBody::kUBJson, dense)));
  Variant queued;
  // A top-level array is stored under the empty name.
  ASSERT_TRUE(message.getAttribute(queued, ""));
  auto* queue = castObject<AttributeQueue>(queued.object);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->count(), 512);
}

TEST(MessageBodyCodec, ReadingReplacesTheTreeAndTheId) {
  MessageAttributes message("QuerySlave");
  message.setAttribute("old", intValue(1), 0);
  EXPECT_STREQ(message.getID(), "QuerySlave");
  std::string json = R"({"id": "UpdateSlave", "new": 2})";
  ASSERT_TRUE(message.loadFromData(bodyOf(MessageBody::kJson, json)));
  EXPECT_FALSE(message.contains("old"));
  // The id given to the constructor gives way to the "id" entry of the document.
  EXPECT_STREQ(message.getID(), "UpdateSlave");
}

// ---- Writing ----

TEST(MessageBodyCodec, WritesJsonThatReadsBackToTheSameTree) {
  MessageAttributes message("QuerySlave");
  fillSample(message);
  // fillSample stored "UpdateSlave" under the same key, so the id is set back before saving.
  message.setString("id", "QuerySlave");
  MessageBodyBuffer out;
  ASSERT_TRUE(message.saveToData(out));
  EXPECT_EQ(out.body.formatCode, MessageBody::kJson);
  ASSERT_NE(out.body.data, nullptr);
  // The body points into the buffer next to it in the same MessageBodyBuffer. It is usable as long
  // as that buffer lives and is not written again.
  EXPECT_EQ(out.body.data, out.buffer.getData());
  EXPECT_EQ(uint32_t(out.body.dataSize), out.buffer.getSize());
  const std::string text(static_cast<const char*>(out.body.data), size_t(out.body.dataSize));
  // The search text has a space after the colon, so it fits the layout that saveToData writes and
  // not the compact one used by canonical.
  EXPECT_NE(text.find(R"("id": "QuerySlave")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("__typeid": "Test.BodyPoint")"), std::string::npos) << text;

  MessageAttributes read;
  ASSERT_TRUE(read.loadFromData(out.body));
  EXPECT_EQ(canonical(read), canonical(message));
  EXPECT_STREQ(read.getID(), "QuerySlave");
}

TEST(MessageBodyCodec, ArgumentsBecomeThirtyTwoBitHeaderValues) {
  Variant text;
  text.setString(String("7"));
  // Doubles lose their fraction towards zero and stop at the 32-bit limits, while integers keep
  // their lower 32 bits: 0x100000005 becomes 5. What is not a number becomes 0.
  const struct {
    const char* what;
    Variant value;
    int32_t header;
  } cases[] = {
      {"double 2.9", floatValue(2.9), 2},
      {"double -2.9", floatValue(-2.9), -2},
      {"huge double", floatValue(1e12), INT32_MAX},
      {"not a number", floatValue(std::nan("")), 0},
      {"integer beyond 32 bits", intValue(0x100000005), 5},
      {"text", text, 0},
      {"empty", Variant(), 0},
  };
  for (const auto& c : cases) {
    MessageAttributes message;
    // Sets the second argument alone, so the sender must stay 0 in every row.
    message.setArg(1, c.value);
    MessageBodyBuffer out;
    ASSERT_TRUE(message.saveToData(out)) << c.what;
    EXPECT_EQ(out.body.receiver, c.header) << c.what;
    EXPECT_EQ(out.body.sender, 0) << c.what;
  }
}

TEST(MessageBodyCodec, WritingAgainReplacesTheData) {
  MessageAttributes first("First");
  MessageAttributes second("Second");
  MessageBodyBuffer out;
  ASSERT_TRUE(first.saveToData(out));
  // Uses the same buffer again. The body must then describe the new document, with nothing of the
  // first one left in front of it.
  ASSERT_TRUE(second.saveToData(out));
  MessageAttributes read;
  ASSERT_TRUE(read.loadFromData(out.body));
  EXPECT_STREQ(read.getID(), "Second");
}

// ---- The message ----

TEST(MessageAttributesObject, AnswersItsInterfacesOnOneCount) {
  auto* created = castObject<MessageAttributes>(MessageAttributes::metaClass.createObject()->asUnknown());
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->getID(), "");
  EXPECT_EQ(created->getArg(0).valueType(), VariantRecord::kInt);
  void* message = nullptr;
  void* list = nullptr;
  ASSERT_EQ(created->queryInterface(IMessage::iid, &message), kResultOk);
  ASSERT_EQ(created->queryInterface(IAttributeList::kAlternateUID, &list), kResultOk);
  EXPECT_EQ(message, static_cast<void*>(created->asMessage()));
  // One reference from createObject and one from each successful queryInterface. The three
  // releases below give them back, and the object must not be used after the last.
  EXPECT_EQ(created->getRetainCount(), 3u);
  static_cast<IMessage*>(message)->release();
  static_cast<IAttributeList*>(list)->release();
  created->release();
}

TEST(MessageAttributesObject, CloneCopiesTreeArgumentsAndId) {
  std::string json = R"({"id": "Cloned", "nested": {"v": 1}})";
  MessageAttributes original;
  ASSERT_TRUE(original.loadFromData(bodyOf(MessageBody::kJson, json, 5, 6)));
  EXPECT_STREQ(original.getID(), "Cloned");
  // clone answers with a new object that belongs to the caller, hence the release at the end.
  auto* copy = static_cast<MessageAttributes*>(original.clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getID(), "Cloned");
  EXPECT_EQ(copy->getArg(0).intValue, 5);
  EXPECT_EQ(copy->getArg(1).intValue, 6);
  auto* nested = castObject<Attributes>(copy->getObject("nested"));
  ASSERT_NE(nested, nullptr);
  EXPECT_NE(nested, castObject<Attributes>(original.getObject("nested"))) << "a deep copy";
  copy->release();
}

// ---- The stream object ----

TEST(MemoryStreamObjectTest, AnswersTheStreamUnderBothIdentifiers) {
  MemoryStreamObject* stream = MemoryStreamObject::create();
  void* primary = nullptr;
  void* alternate = nullptr;
  ASSERT_EQ(stream->queryInterface(IByteStream::iid, &primary), kResultOk);
  ASSERT_EQ(stream->queryInterface(IByteStream::kAlternateUID, &alternate), kResultOk);
  EXPECT_EQ(primary, alternate);
  EXPECT_EQ(primary, static_cast<void*>(stream->asByteStream()));
  // Starts as a pointer that is not null, so the null afterwards proves that the failed query
  // cleared it.
  void* other = &other;
  EXPECT_EQ(stream->queryInterface(IMessage::iid, &other), kNoInterface);
  EXPECT_EQ(other, nullptr);
  stream->release();
  stream->release();
  // create and the two successful queries hold three references and the failed query added none,
  // so the third release reaches zero.
  EXPECT_EQ(stream->release(), 0u);
}

TEST(MemoryStreamObjectTest, LengthAndAllocation) {
  MemoryStreamObject stream;
  EXPECT_TRUE(stream.isSeekable());
  ASSERT_EQ(stream.write("0123456789", 10), 10);
  EXPECT_EQ(stream.getLength(), 10);
  EXPECT_TRUE(stream.setLength(4));
  EXPECT_EQ(stream.tell(), 4) << "the position follows the end down";
  EXPECT_EQ(stream.getLength(), 4);
  // The length may go up again inside the block, but the position stays where the shortening put
  // it.
  EXPECT_TRUE(stream.setLength(8));
  EXPECT_EQ(stream.tell(), 4);
  EXPECT_FALSE(stream.setLength(-1));
  // The first write brought in a block of 8192 bytes, so 8193 is the first length that does not
  // fit. setLength does not make the block grow.
  EXPECT_FALSE(stream.setLength(8193)) << "beyond the block";
  EXPECT_EQ(std::memcmp(stream.getData(), "0123", 4), 0);

  EXPECT_TRUE(stream.allocate(100));
  EXPECT_EQ(stream.getLength(), 0);
  EXPECT_EQ(stream.tell(), 0);
  // allocate gave room for exactly 100 bytes without rounding up, and started over with length and
  // position at 0.
  EXPECT_TRUE(stream.setLength(100));
  EXPECT_FALSE(stream.setLength(101));
  EXPECT_FALSE(stream.allocate(-1));

  char bytes[4] = {'a', 'b', 'c', 'd'};
  MemoryStreamObject borrowed(bytes, 4);
  EXPECT_EQ(borrowed.getData(), bytes);
  EXPECT_EQ(borrowed.write("e", 1), 1);
  // Each write goes on from the position, so "e" and "f" replace the first two borrowed bytes and
  // the length stays 4.
  EXPECT_EQ(borrowed.write("f", 1), 1);
  EXPECT_EQ(borrowed.seek(0, IByteStream::kSeekEnd), 4);
  EXPECT_EQ(borrowed.write("g", 1), -1) << "borrowed bytes never grow";
  EXPECT_FALSE(borrowed.allocate(8));
  EXPECT_EQ(bytes[0], 'e');
}

}  // namespace
}  // namespace QEL
