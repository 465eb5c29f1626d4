/*
 * Registers in-memory streams with the trace log and compares their whole contents, stamp and line
 * end included. The list of streams and the suppression belong to the process, and so does the TZ
 * variable, so the fixture resets them around each test. A virtual clock fixes the stamp, and a
 * test that advances it has to spell out the later time itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/TraceLog.h"
#include "platform/Clock.h"
#include "tests/support/Strings.h"

namespace {

using Common::OutputStreamToBuffer;
using Common::shared_ptr;
using ZavoTest::Bytes;

// Lines are stamped from a virtual clock in UTC: 2000-01-01 00:00:00 plus the
// virtual time, so every line starts with this prefix.
const std::string kStamp = "[Sat Jan 01 00:00:00 2000] ";

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    if (hadTz) savedTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    Common::ClearTraceStreams();
  }

  void TearDown() override {
    Common::ClearTraceStreams();
    Common::ResumeTrace();
    if (hadTz)
      setenv("TZ", savedTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Registers a new buffer stream and answers it (the trace list shares it).
  OutputStreamToBuffer* Register() {
    auto* buffer = new OutputStreamToBuffer;
    // The list's shared pointer is the sole owner, so the returned raw pointer must not be used
    // after ClearTraceStreams.
    Common::RegisterTraceStream(shared_ptr<Common::OutputStream>(buffer));
    return buffer;
  }

  static std::string Line(const std::string& message) { return kStamp + message + "\r\n"; }

  Platform::VirtualClock clock;
  Platform::ScopedClock installed{clock};
  bool hadTz = false;
  std::string savedTz;
};

TEST_F(TraceLogTest, WithoutStreamsNothingIsWritten) {
  // A stream that was registered and cleared away stays with the test only.
  auto* buffer = new OutputStreamToBuffer;
  // The test's own reference keeps the buffer alive past the clear; a count of 1 at the end shows
  // that the list let go.
  shared_ptr<Common::OutputStream> stream(buffer);
  Common::RegisterTraceStream(stream);
  Common::ClearTraceStreams();
  Common::Trace("nobody %s", "listens");
  Common::TraceLine("nobody listens");
  Common::TraceHexDump("abc", 3);
  EXPECT_EQ(Bytes(buffer->GetString()), "");
  EXPECT_EQ(stream.ReferenceCount(), 1);
}

TEST_F(TraceLogTest, EveryStreamGetsEveryLineStampedWithTheClock) {
  OutputStreamToBuffer* first = Register();
  OutputStreamToBuffer* second = Register();
  Common::Trace("%s %s", "Performing Operation: ", "OPERATION_X");
  // 3600000 + 120000 + 3000 ms. The next line's own feed is kept and the usual line end follows,
  // hence \n\r\n in the expected text.
  clock.Advance(3723000);  // 1 h 2 min 3 s
  Common::TraceLine(Common::string("ends with a feed\n"));

  std::string expected =
      Line("Performing Operation:  OPERATION_X") + "[Sat Jan 01 01:02:03 2000] ends with a feed\n\r\n";
  EXPECT_EQ(Bytes(first->GetString()), expected);
  EXPECT_EQ(Bytes(second->GetString()), expected);
}

TEST_F(TraceLogTest, StreamRegisteredTwiceGetsEachLineTwice) {
  auto* buffer = new OutputStreamToBuffer;
  shared_ptr<Common::OutputStream> stream(buffer);
  Common::RegisterTraceStream(stream);
  Common::RegisterTraceStream(stream);
  Common::TraceLine("twice");
  EXPECT_EQ(Bytes(buffer->GetString()), Line("twice") + Line("twice"));
  Common::ClearTraceStreams();
  EXPECT_EQ(stream.ReferenceCount(), 1);  // the list let go of both
  Common::TraceLine("after clear");
  EXPECT_EQ(Bytes(buffer->GetString()), Line("twice") + Line("twice"));
}

TEST_F(TraceLogTest, LinesTracedWhileSuppressedAreLost) {
  OutputStreamToBuffer* buffer = Register();
  Common::SuppressTrace();
  Common::Trace("%s", "lost");
  Common::TraceHexDump("x", 1);
  Common::ResumeTrace();
  Common::Trace("%s", "kept");
  EXPECT_EQ(Bytes(buffer->GetString()), Line("kept"));
}

TEST_F(TraceLogTest, DataIsWrittenLiterallyAndLongMessagesAreCut) {
  OutputStreamToBuffer* buffer = Register();
  Common::Trace("%s", "100% done %s %n");
  Common::TraceLine("50% %d");
  std::string longText(5000, 'y');
  // `x` and 2046 of the 5000 `y` remain: a formatted message is cut at 2047 characters, not
  // counting stamp and line end.
  Common::Trace("x%s", longText.c_str());
  std::string expected = Line("100% done %s %n") + Line("50% %d") + Line("x" + std::string(2046, 'y'));
  EXPECT_EQ(Bytes(buffer->GetString()), expected);
}

TEST_F(TraceLogTest, HexDumpRows) {
  const std::string header =
      Line("      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n") +
      Line("      " + std::string(64, '-') + "\n");
  // Row layout: a hex offset, three columns for each byte, then the text. Three bytes leave 13
  // places empty, so 13 * 3 = 39 spaces; one byte leaves 45. Empty data still gets the two header
  // lines.
  struct Case {
    std::vector<unsigned char> bytes;
    std::vector<std::string> rows;
  };
  std::vector<unsigned char> sixteen, seventeen;
  // Seventeen bytes run from 0x7F to 0x8E, which print as dots, and then `%`, which falls into a
  // second row at offset 010 and would go wrong if a row were used as a format.
  for (int i = 0; i < 17; ++i) {
    if (i < 16) sixteen.push_back(static_cast<unsigned char>('a' + i));
    seventeen.push_back(static_cast<unsigned char>(i == 16 ? '%' : 0x7F + i));
  }
  const Case cases[] = {
      {{0x41, 0x42, 0x0A}, {" 000  41 42 0A " + std::string(39, ' ') + "AB."}},
      {sixteen, {" 000  61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 abcdefghijklmnop"}},
      {seventeen,
       {" 000  7F 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E ................",
        " 010  25 " + std::string(45, ' ') + "%"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    OutputStreamToBuffer* buffer = Register();
    Common::TraceHexDump(c.bytes.data(), c.bytes.size());
    std::string expected = header;
    for (const std::string& row : c.rows) expected += Line(row) + Line("\n");
    EXPECT_EQ(Bytes(buffer->GetString()), expected) << c.bytes.size() << " bytes";
    Common::ClearTraceStreams();
  }
}

TEST(StringToInt8Test, ParsesLenientlyModulo256) {
  struct Case {
    const char* text;
    uint8_t value;
  };
  // Decimal digits are taken after blanks and a sign, up to the first other character, then
  // reduced: 300 - 256 = 44 and -1 + 256 = 255. A leading zero does not mean octal, so 064 is 64.
  const Case cases[] = {
      {"42", 42}, {"  \t+7x", 7}, {"-1", 255}, {"256", 0},     {"300", 44},
      {"", 0},    {"abc", 0},     {"-", 0},    {"\n 064", 64}, {"1 2", 1},
  };
  for (const Case& c : cases) {
    // Preset to a value outside the table, so text without digits has to store 0.
    uint8_t value = 99;
    Common::StringToInt8(value, c.text);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

}  // namespace
