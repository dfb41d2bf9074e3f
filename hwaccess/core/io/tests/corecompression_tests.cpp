/*
 * Tests the compression filters, the one-shot helpers, the lazily inflating stream and the file
 * codec, largely against zlib called directly. Most cases build repeatable text with sample(),
 * send it through the code under test in one direction and let zlib handle the other. The results
 * land in memory streams, whose bytes are compared as strings. Failure cases use damaged input,
 * wrong sizes or checksums, and a target that refuses bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/io/corecompressioncontext.h"
#include "core/io/corefilecodec.h"
#include "core/io/corelazyinflatestream.h"
#include "core/io/corememorystream.h"
#include "core/io/corezlibstream.h"
#include "testsupport/temporaryfolder.h"

namespace {

// Reads from the start whatever the stream's position and does not move it, so tell() can be
// checked before or after.
std::string contents(const CoreMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.data()), static_cast<size_t>(stream.size()));
}

// Compressed by zlib itself, so our inflater is checked against the library
// and not only against our own deflater.
std::string zlibCompress(const std::string& text, int windowBits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to
  // complete; total_out then trims the string to what was written.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Restores at most 1 MiB, the size of its buffer. size goes in as the room available and comes
// back as the length produced. The "<failed>" text matches no sample, so an error shows up as a
// failed comparison.
std::string zlibUncompress(const std::string& data) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK) {
    return "<failed>";
  }
  out.resize(size);
  return out;
}

// The same size gives the same text. The numbers run 0, 919, 838, 757 and so on, which keeps the
// text compressible without making it one plain repetition; the last piece is cut to fit.
std::string sample(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    text += "preset " + std::to_string(i * 7919 % 1000) + ";";
  }
  text.resize(size);
  return text;
}

// A target that takes a few bytes and then refuses.
class FullStream final : public CoreStream {
 public:
  int64_t tell() override { return 0; }
  int64_t seek(int64_t, int) override { return 0; }
  int32_t read(void*, int32_t) override { return -1; }
  // Counts calls, not bytes: the first write is accepted whole whatever its size, and later ones
  // get -1.
  int32_t write(const void*, int32_t count) override { return taken_++ < 1 ? count : -1; }

 private:
  int taken_ = 0;
};

}  // namespace

TEST(CoreZlibStream, FiltersRoundTripThroughZlib) {
  // Larger than the 32 KiB output buffer, written in uneven pieces.
  const std::string text = sample(300000);
  CoreMemoryStream compressed;
  {
    CoreDeflateStream deflater(&compressed, 0.1f, 15);
    // 300000 bytes in steps of 7777 make 39 writes, the last one of 4474 bytes, so the pieces
    // never line up with the output buffer.
    for (size_t at = 0; at < text.size(); at += 7777) {
      const auto piece = static_cast<int32_t>(std::min<size_t>(7777, text.size() - at));
      ASSERT_EQ(deflater.write(text.data() + at, piece), piece);
    }
    // tell() counts the input accepted, not the smaller compressed output.
    EXPECT_EQ(deflater.tell(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(deflater.read(nullptr, 1), -1);
    // Called here because the destructor's own finish() drops the result.
    ASSERT_TRUE(deflater.finish());
    EXPECT_EQ(deflater.write("x", 1), -1);  // nothing more after the end
  }
  EXPECT_EQ(zlibUncompress(contents(compressed)), text);

  const std::string fromZlib = zlibCompress(text, 15);
  CoreMemoryStream inflated;
  CoreInflateStream inflater(&inflated, 15);
  for (size_t at = 0; at < fromZlib.size(); at += 1000) {
    const auto piece = static_cast<int32_t>(std::min<size_t>(1000, fromZlib.size() - at));
    ASSERT_EQ(inflater.write(fromZlib.data() + at, piece), piece);
  }
  // The last write already brought zlib to the end of the stream, so this only confirms that the
  // end was seen.
  ASSERT_TRUE(inflater.finish());
  EXPECT_EQ(contents(inflated), text);
}

TEST(CoreZlibStream, AnEmptyFinishedStreamIsACompleteZlibStream) {
  CoreMemoryStream out;
  CoreDeflateStream deflater(&out, 0.1f, 15);
  ASSERT_TRUE(deflater.finish());
  // Header for level 1, an empty final block, the Adler-32 of nothing.
  EXPECT_EQ(contents(out), std::string("\x78\x01\x03\x00\x00\x00\x00\x01", 8));

  CoreDeflateStream unattached(nullptr, 0.1f, 15);
  // Without a target, finish() answers false before it runs zlib.
  EXPECT_FALSE(unattached.finish());
}

TEST(CoreZlibStream, LevelFollowsTheFactor) {
  const struct {
    float factor;
    int level;
  } cases[] = {{0.1f, 1}, {0.0f, 0}, {0.5f, 5}, {1.0f, 9}, {-1.0f, Z_DEFAULT_COMPRESSION}};
  for (const auto& c : cases) {
    EXPECT_EQ(CoreDeflateStream::levelForFactor(c.factor), c.level) << c.factor;
  }
}

TEST(CoreZlibStream, DamagedTruncatedOrRefusedDataFails) {
  const std::string good = zlibCompress(sample(5000), 15);
  // The truncated and the empty input contain no wrong byte; only the missing end gives them away.
  // The two mixed formats show that the window bits must match the data.
  const struct {
    const char* what;
    std::string data;
    int windowBits;
  } cases[] = {
      {"raw deflate read as zlib format", zlibCompress("abc", -15), 15},
      {"zlib format read as raw deflate", good, -15},
      {"truncated", good.substr(0, good.size() / 2), 15},
      {"garbage", std::string(64, '\x55'), 15},
      {"nothing", std::string(), 15},
  };
  for (const auto& c : cases) {
    CoreMemoryStream out;
    EXPECT_FALSE(inflateToStream(out, c.data.data(), static_cast<int32_t>(c.data.size()), c.windowBits)) << c.what;
  }
  // The same raw bytes with the matching window do inflate.
  CoreMemoryStream out;
  const std::string raw = zlibCompress("abc", -15);
  EXPECT_TRUE(inflateToStream(out, raw.data(), static_cast<int32_t>(raw.size()), -15));
  EXPECT_EQ(contents(out), "abc");

  FullStream full;
  const std::string text = sample(200000);
  CoreDeflateStream deflater(&full, 0.0f, 15);  // stored blocks: output in every buffer
  // Stored output of 200000 bytes needs several 32 KiB buffers. The first is accepted and the
  // second refused, which makes the write fail; finish() then answers false because the failure
  // sticks.
  EXPECT_EQ(deflater.write(text.data(), static_cast<int32_t>(text.size())), -1);
  EXPECT_FALSE(deflater.finish());
}

TEST(CoreZlibStream, InflationStopsAtItsLimit) {
  // 65 MiB of zeros compress to about 65 KiB: a classic bomb, one MiB over the limit.
  std::string bomb(1 << 20, '\0');
  {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    z.next_out = reinterpret_cast<Bytef*>(bomb.data());
    z.avail_out = static_cast<uInt>(bomb.size());
    // Feeding the same MiB 65 times avoids holding 65 MiB of input. Only the last round, i equal
    // to 64, passes Z_FINISH, which ends the stream.
    for (int i = 0; i < 65; ++i) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = static_cast<uInt>(zeros.size());
      deflate(&z, i == 64 ? Z_FINISH : Z_NO_FLUSH);
    }
    bomb.resize(z.total_out);
    deflateEnd(&z);
  }
  CoreMemoryStream out;
  EXPECT_FALSE(inflateToStream(out, bomb.data(), static_cast<int32_t>(bomb.size()), 15));
  // The limit is checked before a block is handed on, so the target never holds more than the
  // limit even though the call fails.
  EXPECT_LE(out.size(), CoreInflateStream::kDefaultLimit);

  const std::string small = zlibCompress(std::string(1000, 'a'), 15);
  CoreMemoryStream exact;
  // The limit is inclusive: 1000 bytes pass a limit of 1000, and the same data fails at 999.
  EXPECT_TRUE(inflateToStream(exact, small.data(), static_cast<int32_t>(small.size()), 15, 1000));
  CoreMemoryStream over;
  EXPECT_FALSE(inflateToStream(over, small.data(), static_cast<int32_t>(small.size()), 15, 999));
}

TEST(CoreCompressionContext, OneShotsRewindTheTargetAndAgreeAcrossThreads) {
  const std::string text = sample(50000);
  CoreMemoryStream compressed;
  ASSERT_TRUE(deflateToStream(compressed, text.data(), static_cast<int32_t>(text.size())));
  EXPECT_EQ(compressed.tell(), 0);  // ready to be read
  EXPECT_EQ(zlibUncompress(contents(compressed)), text);

  // The shared contexts are reused: a second call starts a fresh stream.
  CoreMemoryStream again;
  ASSERT_TRUE(deflateToStream(again, text.data(), static_cast<int32_t>(text.size())));
  // State left over from the first call would show up as different bytes here.
  EXPECT_EQ(contents(again), contents(compressed));

  CoreMemoryStream onMain;
  ASSERT_TRUE(inflateToStream(onMain, compressed.data(), compressed.size(), 15));
  EXPECT_EQ(onMain.tell(), 0);
  EXPECT_EQ(contents(onMain), text);

  EXPECT_TRUE(isLoadingThread());
  CoreMemoryStream onWorker;
  CoreMemoryStream deflatedOnWorker;
  // Starts as true so that the check after the join fails unless the worker really stored false.
  bool workerIsLoader = true;
  std::thread worker([&] {
    workerIsLoader = isLoadingThread();
    inflateToStream(onWorker, compressed.data(), compressed.size(), 15);
    deflateToStream(deflatedOnWorker, text.data(), static_cast<int32_t>(text.size()));
  });
  // The worker writes to locals of this test by reference, so they may be read only after the
  // join.
  worker.join();
  EXPECT_FALSE(workerIsLoader);
  EXPECT_EQ(contents(onWorker), text);
  EXPECT_EQ(contents(deflatedOnWorker), contents(compressed));
}

TEST(CoreLazyInflateStream, InflatesOnFirstUseAndChecksWhatItIsToldToCheck) {
  const std::string text = sample(20000);
  const std::string raw = zlibCompress(text, -15);
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));

  // The declared size of 100 is far below the real 20000. Without requireExact it is not enforced,
  // and the reads below still return the whole text.
  auto view = CoreLazyInflateStream::overView(raw.data(), static_cast<int32_t>(raw.size()), -15, 100);
  EXPECT_FALSE(view->isInflated());
  // Finding the end needs the inflated size, so this seek is what triggers the inflation.
  EXPECT_EQ(view->seek(0, CoreStream::kFromEnd), static_cast<int64_t>(text.size()));
  EXPECT_TRUE(view->isInflated());
  // The seek above left the position at the end, so the read needs a rewind.
  view->seek(0, CoreStream::kFromStart);
  std::string back(text.size(), '\0');
  EXPECT_EQ(view->read(back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(text.size()));
  EXPECT_EQ(back, text);
  EXPECT_EQ(view->write("x", 1), -1);

  std::unique_ptr<uint8_t[]> owned(new uint8_t[raw.size()]);
  std::copy(raw.begin(), raw.end(), owned.get());
  auto exact = CoreLazyInflateStream::overOwned(std::move(owned), static_cast<int32_t>(raw.size()), -15,
                                                static_cast<int64_t>(text.size()));
  exact->requireExact(crc);
  EXPECT_EQ(exact->seek(0, CoreStream::kFromEnd), static_cast<int64_t>(text.size()));

  // Each row spoils one thing: crc ^ 1 flips a single bit, the sizes are off by one either way,
  // and 4 << 30 declares 4 GiB against a limit of 64 MiB.
  const struct {
    const char* what;
    int64_t size;
    uint32_t crc;
  } wrong[] = {
      {"checksum", static_cast<int64_t>(text.size()), crc ^ 1},
      {"shorter than declared", static_cast<int64_t>(text.size()) + 1, crc},
      {"longer than declared", static_cast<int64_t>(text.size()) - 1, crc},
      {"declared beyond the limit", int64_t{4} << 30, crc},
  };
  for (const auto& c : wrong) {
    auto stream = CoreLazyInflateStream::overView(raw.data(), static_cast<int32_t>(raw.size()), -15, c.size);
    stream->requireExact(c.crc);
    char byte = 0;
    // Creating the stream reports nothing; the mismatch surfaces at the first read, and tell()
    // keeps answering -1 afterwards.
    EXPECT_EQ(stream->read(&byte, 1), -1) << c.what;
    EXPECT_EQ(stream->tell(), -1) << c.what;
    EXPECT_FALSE(stream->isInflated()) << c.what;
  }
}

TEST(CoreFileCodec, WritesAndReadsCompressedFiles) {
  TestSupport::TemporaryFolder folder;
  CoreFileCodec& codec = CoreFileCodec::instance();
  const std::string text = sample(30000);
  CoreMemoryStream source;
  // This leaves source positioned at its end, yet the whole text is expected in the file, so the
  // codec must not depend on the position.
  source.write(text.data(), static_cast<int32_t>(text.size()));
  const CorePath path((folder / "state.settings.zz").c_str());

  ASSERT_TRUE(codec.write(path, source, CoreFileCodec::kDeflate));
  // read() answers a raw pointer that the caller owns. With kNone the bytes come back as they lie
  // on disk, still compressed.
  std::unique_ptr<CoreMemoryStream> raw(codec.read(path, CoreFileCodec::kNone, 0));
  ASSERT_TRUE(raw);
  EXPECT_EQ(zlibUncompress(contents(*raw)), text);  // a complete zlib stream on disk

  // A size hint far beyond the data is not taken at its word.
  std::unique_ptr<CoreMemoryStream> back(codec.read(path, CoreFileCodec::kInflate, 0x7FFFFFFF));
  ASSERT_TRUE(back);
  EXPECT_EQ(contents(*back), text);
  // The hint asked for almost 2 GiB; the capacity has to stay under 64 MiB.
  EXPECT_LT(back->capacity(), 64 << 20);
  EXPECT_EQ(back->tell(), 0);

  EXPECT_EQ(codec.read((folder / "missing").c_str(), CoreFileCodec::kInflate, 0), nullptr);
  std::unique_ptr<CoreMemoryStream> plain(codec.read(path, CoreFileCodec::kNone, 0));
  ASSERT_TRUE(codec.write((folder / "plain").c_str(), source, CoreFileCodec::kNone));
  EXPECT_EQ(codec.read((folder / "plain").c_str(), CoreFileCodec::kInflate, 0), nullptr);  // not compressed

  CoreMemoryStream target;
  ASSERT_TRUE(codec.inflate(target, *raw));
  EXPECT_EQ(contents(target), text);
}
