// A written file stream gathers small writes before they reach the file:
// nothing written may be lost or seen out of order, and a file whose last
// bytes never reached the disk must not be put in place of another.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "filesystemfakes.h"
#include "qel/filesystem.h"

namespace {

using QEL::FileOpenMode::kCreateFile;
using QEL::IByteStream;
using testfakes::readFile;
using testfakes::TemporaryFolder;
using testfakes::url;
using testfakes::writeFile;

class FileStreamBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  IByteStream* create(const std::string& path) { return files->openStream(*url(path), kCreateFile, 0); }

  QEL::IFileSystem* files = QELGetFileSystem();
  TemporaryFolder folder;
};

TEST_F(FileStreamBufferTest, SmallAndLargeWritesReachTheFileInOrder) {
  std::string expected;
  IByteStream* stream = create(folder / "out");
  ASSERT_NE(stream, nullptr);
  // Tokens, then a block larger than the buffer, then tokens again.
  for (int i = 0; i < 20000; ++i) {
    const std::string token = "<" + std::to_string(i) + ">";
    ASSERT_EQ(stream->write(token.data(), int(token.size())), int(token.size()));
    expected += token;
    if (i == 10000) {
      const std::string block(200 * 1024, 'x');
      ASSERT_EQ(stream->write(block.data(), int(block.size())), int(block.size()));
      expected += block;
    }
  }
  stream->release();
  EXPECT_EQ(readFile(folder / "out"), expected);
}

TEST_F(FileStreamBufferTest, PositionsLengthsAndReadsSeeWhatWasWritten) {
  IByteStream* stream = create(folder / "out");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->write("hello world", 11), 11);
  EXPECT_EQ(stream->tell(), 11);
  EXPECT_EQ(stream->getLength(), 11);
  ASSERT_EQ(stream->seek(0, IByteStream::kSeekSet), 0);
  char text[5] = {};
  ASSERT_EQ(stream->read(text, 5), 5);
  EXPECT_EQ(std::string(text, 5), "hello");
  // A write after a seek lands where the position is, not where the
  // buffer began.
  ASSERT_EQ(stream->seek(6, IByteStream::kSeekSet), 6);
  ASSERT_EQ(stream->write("there", 5), 5);
  ASSERT_TRUE(stream->setLength(8));
  stream->release();
  EXPECT_EQ(readFile(folder / "out"), "hello th");
}

TEST_F(FileStreamBufferTest, AFileWhoseLastBytesFailedNeverReplacesAnother) {
  writeFile(folder / "App.settings", "old");
  // The file size limit makes the write at close fail (EFBIG) after the
  // stream has taken the bytes into its buffer.
  struct sigaction ignore {};
  struct sigaction previousAction {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 16;

  IByteStream* stream = create(folder / "tempfile-1");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string document(1000, 'n');
  const int written = stream->write(document.data(), int(document.size()));
  stream->release();
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);

  EXPECT_EQ(written, int(document.size()));  // taken into the buffer
  EXPECT_FALSE(files->replaceFile(*url(folder / "App.settings"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "old");

  // Written anew and whole, the same file may take the name.
  stream = create(folder / "tempfile-1");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->write("new", 3), 3);
  stream->release();
  EXPECT_TRUE(files->replaceFile(*url(folder / "App.settings"), *url(folder / "tempfile-1"), 0));
  EXPECT_EQ(readFile(folder / "App.settings"), "new");
}

}  // namespace
