// The zlib inflate transformer and the transform stream, driven the way the
// message codec drives them: set the output, write, flush, reset, detach.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>

#include "memoryteststream.h"
#include "qel/refcountedobject.h"
#include "qel/transform.h"
#include "stringtestsupport.h"

namespace QEL::Testing {
namespace {

// Feeds zlib data through an inflating transform stream and checks the output bytes, the return
// values and the reference counts. Test bodies are made here with zlib itself; 15 window bits give
// the zlib wrapper, -15 raw deflate and 31 gzip. The fixture owns one transformer and one stream
// built on it, and the usual path for a body is to set the output, write, flush, reset the
// transformer and detach the output. Failure is state kept between calls, so the flush result has
// to be taken before the reset. The factory tests at the end work without the fixture.
std::string compressed(const std::string& plain, int windowBits = 15) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&zs, uLong(plain.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = uInt(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Text that compresses well but not to nothing, so output comes in many chunks.
std::string samplePlain(size_t size) {
  std::string text;
  // The fixed start value gives the same text on every run, and the unsigned arithmetic wraps in a
  // defined way.
  uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += "{\"id\":\"UpdateSlave\",\"value\":" + std::to_string(state % 1000) + "}\n";
  }
  // Cuts the last record so that the text has exactly the size asked for.
  text.resize(size);
  return text;
}

class InflateStream : public ::testing::Test {
 protected:
  void SetUp() override {
    transformer = QELCreateDataTransformer(kInflateTransformerUID, 0);
    ASSERT_NE(transformer, nullptr);
    // The factory returns an IUnknown. The query below adds a reference for the stream member, and
    // this one goes at the end of SetUp.
    Ref<IUnknown> unknown(QELCreateTransformStream(0, transformer, 1));
    ASSERT_TRUE(unknown);
    ASSERT_EQ(queryInterfaceOf(unknown.get(), &stream), kResultOk);
  }
  void TearDown() override {
    if (stream != nullptr) {
      stream->release();
    }
    // Null when SetUp stopped early, or when a test has already given its reference back.
    if (transformer != nullptr) {
      transformer->release();
    }
  }

  // One body as the message codec reads it; the flush result.
  tresult inflateBody(const std::string& data, MemoryTestStream& output) {
    stream->setOutput(&output);
    int written = stream->write(data.data(), int(data.size()));
    // Flush is called even after a refused write, since it has to report that failure too. It also
    // catches data that merely stops too early, which no single write can know.
    tresult result = stream->flush();
    // Clears the end or failure state of this body, so the next one can start on the same stream.
    transformer->reset();
    stream->setOutput(nullptr);
    if (written != int(data.size())) {
      EXPECT_NE(result, kResultOk) << "a refused write must not flush as success";
    }
    return result;
  }

  IDataTransformer* transformer = nullptr;
  ITransformStream* stream = nullptr;
};

TEST_F(InflateStream, InflatesWholeAndPiecewiseWrites) {
  const std::string plain = samplePlain(300000);
  const std::string data = compressed(plain);

  MemoryTestStream whole;
  EXPECT_EQ(inflateBody(data, whole), kResultOk);
  EXPECT_EQ(whole.bytes, plain);

  MemoryTestStream piecewise;
  piecewise.maxWrite = 1000;  // an output that takes little per write
  stream->setOutput(&piecewise);
  // Seven-byte pieces cut the header, the blocks and the checksum at arbitrary places. Each write
  // must report its whole piece as taken, even though the output accepts only 1000 bytes at a
  // time.
  for (size_t at = 0; at < data.size(); at += 7) {
    std::string piece = data.substr(at, 7);
    ASSERT_EQ(stream->write(piece.data(), int(piece.size())), int(piece.size())) << at;
  }
  EXPECT_EQ(stream->flush(), kResultOk);
  EXPECT_EQ(piecewise.bytes, plain);
}

TEST_F(InflateStream, ResetMakesTheSameStreamReadTheNextBody) {
  MemoryTestStream first;
  MemoryTestStream second;
  MemoryTestStream afterDamage;
  EXPECT_EQ(inflateBody(compressed("first body"), first), kResultOk);
  EXPECT_EQ(inflateBody(compressed("second body"), second), kResultOk);
  MemoryTestStream damaged;
  // The failure must not outlast the reset in inflateBody, which the next body shows.
  EXPECT_NE(inflateBody("not zlib at all", damaged), kResultOk);
  EXPECT_EQ(inflateBody(compressed("after damage"), afterDamage), kResultOk);
  EXPECT_EQ(first.bytes, "first body");
  EXPECT_EQ(second.bytes, "second body");
  EXPECT_EQ(afterDamage.bytes, "after damage");
}

TEST_F(InflateStream, DamagedOrIncompleteDataFails) {
  const std::string good = compressed(samplePlain(5000));
  struct Case {
    const char* name;
    std::string data;
  };
  std::string badHeader = good;
  // The two header bytes, read as one big-endian number, must be divisible by 31; flipping the
  // lowest bit changes the number by one and breaks that.
  badHeader[1] = char(badHeader[1] ^ 0x01);
  std::string badChecksum = good;
  // The last byte belongs to the checksum, so all the text inflates correctly before the error
  // shows.
  badChecksum.back() = char(badChecksum.back() ^ 0x01);
  std::string badBlock = good;
  // The first block starts after the two header bytes. With all bits set its type is 3, which
  // deflate reserves as invalid.
  badBlock[2] = char(0xFF);
  // Cutting four bytes removes exactly the checksum, so the text is whole but the stream has no
  // end. The bytes 78 BB pass the divisibility check, as 0x78BB is 31 times 997, and have the bit
  // set that calls for a preset dictionary.
  const Case cases[] = {
      {"empty", ""},
      {"header check", badHeader},
      {"adler-32 checksum", badChecksum},
      {"block type", badBlock},
      {"cut short", good.substr(0, good.size() - 4)},
      {"header only", good.substr(0, 2)},
      {"bytes after the end", good + "x"},
      {"raw deflate without the zlib header", compressed("plain", -15)},
      {"gzip wrapper", compressed("plain", 31)},
      {"preset dictionary required", std::string("\x78\xbb\x00\x00\x00\x01", 6) + compressed("x", -15)},
  };
  for (const Case& c : cases) {
    MemoryTestStream output;
    EXPECT_NE(inflateBody(c.data, output), kResultOk) << c.name;
  }
}

TEST_F(InflateStream, FailureIsFinalUntilReset) {
  const std::string good = compressed("payload");
  MemoryTestStream output;
  stream->setOutput(&output);
  EXPECT_EQ(stream->write("garbage!", 8), -1);
  EXPECT_EQ(stream->write(good.data(), int(good.size())), -1);
  // After a failure even an empty write is refused.
  EXPECT_EQ(stream->write(good.data(), 0), -1);
  EXPECT_NE(stream->flush(), kResultOk);
  // The reset clears the failure but leaves the output set, so the writes below need no new
  // setOutput.
  transformer->reset();
  EXPECT_EQ(stream->write(good.data(), int(good.size())), int(good.size()));
  EXPECT_EQ(stream->flush(), kResultOk);
  EXPECT_EQ(output.bytes, "payload");
}

TEST_F(InflateStream, OutputBeyondTheLimitFails) {
  const std::string data = compressed(std::string(1000, 'a'));
  // The limit is inclusive: 1000 bytes pass at 1000 and fail at 999.
  stream->setOutputLimit(1000);
  MemoryTestStream exact;
  EXPECT_EQ(inflateBody(data, exact), kResultOk);
  EXPECT_EQ(exact.bytes.size(), 1000u);

  stream->setOutputLimit(999);
  MemoryTestStream over;
  EXPECT_NE(inflateBody(data, over), kResultOk);
  // Part of the text may already have been written when the limit stops it, but never more than
  // the limit.
  EXPECT_LE(over.bytes.size(), 999u);
}

TEST_F(InflateStream, DefaultLimitBoundsABomb) {
  // One byte more than the default limit allows; a run of zeros shrinks to a tiny fraction of its
  // size.
  const std::string bomb = compressed(std::string(size_t(ITransformStream::kDefaultOutputLimit) + 1, '\0'));
  ASSERT_LT(bomb.size(), 100000u);
  MemoryTestStream counter;
  // The output only has to count here, so it need not store the bytes.
  counter.keepBytes = false;
  EXPECT_NE(inflateBody(bomb, counter), kResultOk);
  EXPECT_LE(counter.written, ITransformStream::kDefaultOutputLimit);
}

TEST_F(InflateStream, MissingOrFailingOutputFails) {
  const std::string data = compressed(samplePlain(100000));
  EXPECT_EQ(stream->write(data.data(), int(data.size())), -1) << "no output set";
  EXPECT_NE(stream->flush(), kResultOk);
  // The write without an output counts as a failure, so a reset is needed before the next body.
  transformer->reset();

  MemoryTestStream failing;
  failing.writeLimit = 50000;
  EXPECT_NE(inflateBody(data, failing), kResultOk);
}

// Invalid arguments are turned away without putting the stream into the failed state: the body
// that follows succeeds with no reset in between, unlike after damaged data.
TEST_F(InflateStream, BadWriteArgumentsAreRefused) {
  EXPECT_EQ(stream->write(nullptr, 4), -1);
  EXPECT_EQ(stream->write("x", -1), -1);
  MemoryTestStream output;
  EXPECT_EQ(inflateBody(compressed("still fine"), output), kResultOk);
  EXPECT_EQ(output.bytes, "still fine");
}

TEST_F(InflateStream, StreamKeepsItsTransformerAlive) {
  transformer->release();
  // Keeps TearDown from releasing it twice. The steps are written out below because inflateBody
  // would call reset through this pointer.
  transformer = nullptr;
  const std::string data = compressed("kept alive");
  MemoryTestStream output;
  stream->setOutput(&output);
  EXPECT_EQ(stream->write(data.data(), int(data.size())), int(data.size()));
  EXPECT_EQ(stream->flush(), kResultOk);
  EXPECT_EQ(output.bytes, "kept alive");
}

// A transformer of some other library; the stream cannot drive it.
class ForeignTransformer final : public RefCountedObject<IDataTransformer> {
 public:
  // Implements just the public interface, which is not enough for the stream to inflate through
  // it.
  void reset() override {}
};

TEST(TransformFactory, RefusesWhatItCannotMake) {
  constexpr UID kUnknownClass = makeUID(0x12345678, 0x1234, 0x1234, 0x1234, 0x123456789ABC);
  EXPECT_EQ(QELCreateDataTransformer(kUnknownClass, 0), nullptr);
  EXPECT_EQ(QELCreateTransformStream(0, nullptr, 1), nullptr);

  Ref<IDataTransformer> inflater(QELCreateDataTransformer(kInflateTransformerUID, 0));
  ASSERT_TRUE(inflater);
  EXPECT_EQ(QELCreateTransformStream(0, inflater.get(), 0), nullptr) << "unknown mode";

  auto* foreign = new ForeignTransformer();
  EXPECT_EQ(QELCreateTransformStream(0, foreign, 1), nullptr);
  // The release returns the remaining count, so zero shows that the reference from new was the
  // only one.
  EXPECT_EQ(foreign->release(), 0u) << "no reference kept on refusal";
}

TEST(TransformFactory, StreamAnswersItsInterfaces) {
  Ref<IDataTransformer> inflater(QELCreateDataTransformer(kInflateTransformerUID, 0));
  Ref<IUnknown> unknown(QELCreateTransformStream(0, inflater.get(), 1));
  ASSERT_TRUE(unknown);
  ITransformStream* stream = nullptr;
  ASSERT_EQ(queryInterfaceOf(unknown.get(), &stream), kResultOk);
  IUnknown* again = nullptr;
  ASSERT_EQ(stream->queryInterface(kIUnknownUID, reinterpret_cast<void**>(&again)), kResultOk);
  // Asking any interface of an object for IUnknown must give the same pointer, which is how two
  // references are known to be one object.
  EXPECT_EQ(again, unknown.get());
  again->release();
  // The count was three with unknown, stream and again; after both releases only unknown still
  // holds the object.
  EXPECT_EQ(stream->release(), 1u);
}

}  // namespace
}  // namespace QEL::Testing
