/*
 * Exercises the output and input streams over memory and over real files. The buffer output
 * gathers writes and joins them into one string when its text is asked for, and it can be written
 * to again afterwards. The inputs read a line, a character or the whole rest, either by a direct
 * call or through the reader that Read uses, and all of these move one shared position. Tests on
 * files work in a temporary directory that belongs to the fixture, so each test gets a new one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Stream.h"
#include "platform/ModulePath.h"
#include "tests/support/Strings.h"
#include "tests/support/TempDir.h"

namespace {

using Common::InputStream;
using Common::InputStreamFromBuffer;
using Common::InputStreamFromFile;
using Common::OutputStreamToBuffer;
using Common::OutputStreamToFile;
using ZavoTest::Bytes;

// Passes the length along, so zero bytes survive; a conversion through c_str() would stop at the
// first one.
Common::string Text(const std::string& s) { return Common::string(s.data(), s.size()); }

void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of this statement,
  // so the bytes are in the file when the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  // A missing or empty file inserts nothing, and the result is the empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(OutputStreamToBufferTest, ExactlyOneChunkLeavesAnEmptyChunkThenJoinsOnce) {
  OutputStreamToBuffer out;
  std::string data(8192, 'x');
  data[100] = '\0';
  out.Write(data.data(), data.size());
  EXPECT_EQ(out.Size(), 8192u);
  EXPECT_EQ(Bytes(out.GetString()), data);  // the zero byte survives
  EXPECT_EQ(out.Size(), 8192u);             // no chunk left, all in the string
}

TEST(OutputStreamToBufferTest, WritesAfterReadingAppendInOrder) {
  OutputStreamToBuffer out;
  EXPECT_TRUE(out.IsEmpty());
  out << "abc";
  EXPECT_EQ(Bytes(out.GetString()), "abc");
  // The text before this was already joined by GetString, so the new bytes must go after it and
  // not replace it.
  out << Text(std::string("d\0e", 3));
  EXPECT_EQ(out.Size(), 6u);
  EXPECT_FALSE(out.IsEmpty());
  EXPECT_EQ(Bytes(out.GetString()), std::string("abcd\0e", 6));
  // CStr still points at all six bytes; the comparison stops at the zero byte after "abcd".
  EXPECT_STREQ(out.CStr(), "abcd");
}

TEST(OutputStreamToBufferTest, LargeWritesAcrossManyChunks) {
  OutputStreamToBuffer out;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // Lengths vary so that pieces fall across chunk borders at different places: 27 gives
    // "27bbbb", as 27 % 23 is 4 and 27 % 26 picks 'b'.
    std::string piece = std::to_string(i) + std::string(i % 23, static_cast<char>('a' + i % 26));
    out << piece.c_str();
    expected += piece;
    // Joins once in the middle, so the remaining writes have to continue after an already joined
    // text.
    if (i == 1000) {
      EXPECT_EQ(Bytes(out.GetString()), expected);
    }
  }
  EXPECT_EQ(out.Size(), expected.size());
  EXPECT_EQ(Bytes(out.GetString()), expected);
}

class FileStreamTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir.Path() + "/" + name; }
  ZavoTest::TempDir dir;
};

TEST_F(FileStreamTest, AppendKeepsEarlierContentsAndRewriteStartsEmpty) {
  std::string path = Path("out.log");
  WriteFile(path, "old;");
  {
    OutputStreamToFile out(Common::string(path.c_str()), true);
    out << "new";
    // Read while the stream is still open, so the bytes cannot owe their presence to its
    // destructor.
    EXPECT_EQ(ReadFile(path), "old;new");  // flushed at every write
  }
  {
    OutputStreamToFile out(Common::string(path.c_str()), false);
    out << Text(std::string("a\0b", 3));
  }
  EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
}

TEST_F(FileStreamTest, UnopenedFilesDropWritesAndAreAtTheirEnd) {
  std::string missing = Path("no/such/dir/file");
  OutputStreamToFile out(Common::string(missing.c_str()), false);
  out << "dropped";  // does not fail

  InputStreamFromFile in{Common::string(missing.c_str())};
  EXPECT_FALSE(in.IsOpen());
  EXPECT_TRUE(in.AtEnd());
  // A read at the end leaves its argument alone, so a caller has to ask AtEnd and cannot tell from
  // the text.
  Common::string text("kept");
  in.ReadLine(text);
  in.ReadChar(text);
  in.ReadAll(text);
  EXPECT_EQ(Bytes(text), "kept");
}

TEST_F(FileStreamTest, DefaultLogFileIsTheExecutablePathWithLog) {
  std::string executable = Platform::ExecutablePath();
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(Bytes(Common::GetModulePath()), executable);

  std::string log = executable + ".log";
  // This log lies beside the test executable and not in the temporary directory, so the test
  // removes it by hand before and after.
  std::remove(log.c_str());
  {
    OutputStreamToFile out(false);
    out << "default";
  }
  EXPECT_EQ(ReadFile(log), "default");
  std::remove(log.c_str());
}

TEST_F(FileStreamTest, ReadLineDropsCarriageReturnsAndEndsAtTheEnd) {
  std::string path = Path("lines");
  WriteFile(path, "a\r\nb");
  InputStreamFromFile in{Common::string(path.c_str())};
  ASSERT_TRUE(in.IsOpen());
  Common::string line;
  in.ReadLine(line);
  EXPECT_EQ(Bytes(line), "a");
  EXPECT_FALSE(in.AtEnd());
  in.ReadLine(line);
  // The last line has no line feed; the read runs into the end of the file, which sets the end
  // mark.
  EXPECT_EQ(Bytes(line), "b");
  EXPECT_TRUE(in.AtEnd());
  in.ReadLine(line);
  EXPECT_EQ(Bytes(line), "b");  // unchanged at the end
}

TEST_F(FileStreamTest, ReadCharAndReadAllFromTheCurrentPosition) {
  std::string path = Path("bytes");
  WriteFile(path, std::string("x\0yz\r\n", 6));
  InputStreamFromFile in{Common::string(path.c_str())};
  Common::string text;
  in.ReadChar(text);
  EXPECT_EQ(Bytes(text), "x");
  in.ReadChar(text);
  EXPECT_EQ(Bytes(text), "");  // a zero byte gives the empty string
  in.Read(text);               // the default reader reads everything left
  EXPECT_EQ(Bytes(text), "yz\r\n");
  in.ReadChar(text);  // meets the end: sets the end mark
  EXPECT_TRUE(in.AtEnd());
}

TEST(InputStreamFromBufferTest, ReadLineDropsOneCarriageReturnAfterTheFeed) {
  struct Case {
    std::string data;
    std::vector<std::string> lines;
  };
  // Unlike the file stream, this one drops a carriage return after the feed and keeps one before
  // it: "a\r\nb" gives "a\r". Only one is dropped, so "\r\rb" leaves "\rb". A feed at the very end
  // does not open another empty line.
  const Case cases[] = {
      {"a\n\rb", {"a", "b"}},       {"a\r\nb", {"a\r", "b"}},
      {"a\n\r\rb\n", {"a", "\rb"}}, {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    InputStreamFromBuffer in(Text(c.data));
    in.SetReader(InputStream::ReadLineReader);
    std::vector<std::string> lines;
    Common::string line;
    while (!in.AtEnd()) {
      in.Read(line);
      lines.push_back(Bytes(line));
    }
    EXPECT_EQ(lines, c.lines) << "data: " << c.data;
    in.ReadLine(line);
    EXPECT_EQ(Bytes(line), c.lines.back());  // unchanged at the end
  }
}

TEST(InputStreamFromBufferTest, ReadCharAndReadAll) {
  InputStreamFromBuffer in(Text(std::string("a\0bc", 4)));
  EXPECT_TRUE(in.IsOpen());
  Common::string text;
  in.SetReader(InputStream::ReadCharReader);
  in.Read(text);
  EXPECT_EQ(Bytes(text), "a");
  in.Read(text);
  EXPECT_EQ(Bytes(text), "");  // the zero byte
  // Takes only what the two character reads left over, as the position is shared by all ways of
  // reading.
  in.ReadAll(text);
  EXPECT_EQ(Bytes(text), "bc");
  EXPECT_TRUE(in.AtEnd());
  in.ReadAll(text);
  in.ReadChar(text);
  EXPECT_EQ(Bytes(text), "bc");
}

}  // namespace
