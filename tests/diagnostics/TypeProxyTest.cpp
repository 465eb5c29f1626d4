/*
 * Checks the conversion between raw bytes and display text that named type proxies perform, in
 * both directions, along with the registry in which they are looked up. The fixture registers the
 * proxies once before its first test; Format and Parse then find a proxy by name and run one
 * direction each. The registry is shared by the whole process, so a name added by one test stays
 * visible to the tests after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/TypeProxy.h"

namespace {

// Copies by pointer and length, so zero bytes inside the text survive. A plain C-string copy would
// cut the four-character "AB\0\0" case to two.
std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

using ByteVector = std::vector<unsigned char>;

class TypeProxyTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterTypeProxies(); }

  static std::string Format(const char* type, const ByteVector& bytes) {
    Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(type));
    EXPECT_NE(proxy.Get(), nullptr) << type;
    // EXPECT_NE records a failure but lets the function run on, so a missing proxy has to return
    // before it is dereferenced.
    if (proxy.Get() == nullptr) return "<no proxy>";
    // Starting from non-empty text proves that ToString replaces its output. The cases that expect
    // "" would fail if a proxy appended or left the string alone.
    Common::string text("previous content");
    proxy->ToString(bytes.data(), bytes.size(), text);
    return Text(text);
  }

  // Parses text into size bytes that start as 0xEE, so untouched bytes show.
  static ByteVector Parse(const char* type, const char* text, std::size_t size) {
    ByteVector bytes(size, 0xEE);
    Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(type));
    EXPECT_NE(proxy.Get(), nullptr) << type;
    if (proxy.Get() != nullptr) proxy->FromString(bytes.data(), bytes.size(), Common::string(text));
    return bytes;
  }
};

TEST_F(TypeProxyTest, RegisteredTypesFormatTheirBytes) {
  struct Case {
    const char* type;
    ByteVector bytes;
    std::string text;
  };
  // Numbers are read least significant byte first and printed at full width: the WORD bytes 01 02
  // make 0x02 * 256 + 0x01, shown as "0x0201". RESERVED types show nothing whatever their bytes
  // are.
  const Case cases[] = {
      {"BYTE []", {0x01, 0x02}, "0x01 0x02"},
      {"WORD", {0x01, 0x02}, "0x0201"},
      {"WORD []", {0x01, 0x02, 0x03}, "0x0201"},  // a trailing partial element is not shown
      {"DWORD", {0x78, 0x56, 0x34, 0x12}, "0x12345678"},
      {"DWORD []", {0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0, 0, 0}, "0xDEADBEEF 0x00000001"},
      {"QWORD", {0x01, 0, 0, 0, 0, 0, 0, 0}, "0x0000000000000001"},
      {"QWORD []", {0, 0, 0, 0, 0, 0, 0, 0xAB}, "0xAB00000000000000"},
      {"BYTE", {0xAB}, "0xAB"},
      {"BYTE []", {}, ""},
      {"DWORD", {0x01, 0x02}, ""},  // shorter than one element
      {"char []", {'A', 'B', 0, 0}, std::string("AB\0\0", 4)},
      {"RESERVED", {0x01, 0x02}, ""},
      {"RESERVED []", {0x01}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.type, c.bytes), c.text) << c.type;
}

TEST_F(TypeProxyTest, NumberTextReadsBack) {
  struct Case {
    const char* type;
    const char* text;
    std::size_t size;
    ByteVector bytes;
  };
  // A number keeps its leading digits up to the type's width: "0x12345" is padded to 012345, cut
  // to 0123 for a WORD and stored low byte first as 23 01. RESERVED writes zeros whatever the text
  // says, while char [] fills the rest of the buffer with zeros and adds no terminator when the
  // text is too long.
  const Case cases[] = {
      {"BYTE", "0x1", 1, {0x01}},
      {"BYTE", "1", 1, {0x01}},
      {"BYTE", "0X01", 1, {0x01}},
      {"BYTE", " 0x0a", 1, {0x0A}},
      {"WORD", "0x123456", 2, {0x34, 0x12}},           // digits past the width are ignored
      {"WORD", "0x12345", 2, {0x23, 0x01}},            // odd: read as "012345"
      {"WORD", "0x12", 2, {0x12, 0x00}},               // fewer digits are the low ones
      {"BYTE []", "0x01 0x02 0x03", 2, {0x01, 0x02}},  // tokens past the last element are ignored
      {"BYTE []", "0x01", 2, {0x01, 0xEE}},            // elements without a token stay
      {"BYTE []", "0xZZ 0x02", 2, {0xEE, 0x02}},       // a non-hex token leaves its element
      {"DWORD []", "0xDEADBEEF  0x00000001", 8, {0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0, 0, 0}},
      {"QWORD", "0x0102030405060708", 8, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"WORD []", "0x0102 0x0304", 3, {0x02, 0x01, 0xEE}},  // a partial element is not written
      {"RESERVED []", "0xFF", 3, {0, 0, 0}},
      {"char []", "ABC", 6, {'A', 'B', 'C', 0, 0, 0}},
      {"char []", "ABCDEFG", 4, {'A', 'B', 'C', 'D'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.type, c.text, c.size), c.bytes) << c.type << " from \"" << c.text << "\"";
  }
}

TEST_F(TypeProxyTest, EveryNumberTypeRoundTripsItsWholeElements) {
  // 37 is not a multiple of 2, 4 or 8, so each type wider than a byte meets a partial element at
  // the end.
  ByteVector bytes(37);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 53 + 11);
  for (const char* type : {"BYTE []", "WORD []", "DWORD []", "QWORD []"}) {
    Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(type));
    ASSERT_NE(proxy.Get(), nullptr);
    Common::string text;
    proxy->ToString(bytes.data(), bytes.size(), text);
    ByteVector back(bytes.size(), 0);
    proxy->FromString(back.data(), back.size(), text);
    const std::size_t width = std::string(type) == "BYTE []"    ? 1
                              : std::string(type) == "WORD []"  ? 2
                              : std::string(type) == "DWORD []" ? 4
                                                                : 8;
    // Integer division drops the partial element: for a width of 8, 37 / 8 * 8 is 32, which leaves
    // 5 tail bytes that must still hold their initial zeros.
    const std::size_t whole = bytes.size() / width * width;
    EXPECT_EQ(ByteVector(back.begin(), back.begin() + whole),
              ByteVector(bytes.begin(), bytes.begin() + whole))
        << type;
    EXPECT_EQ(ByteVector(back.begin() + whole, back.end()), ByteVector(bytes.size() - whole, 0)) << type;
  }
}

TEST_F(TypeProxyTest, ValueFormattersUseTheNumberAndStringTexts) {
  // The casts select the printed width. An uncast 10 is an int, and ints print eight digits, as
  // the -1 case shows.
  EXPECT_EQ(Text(HexText(static_cast<unsigned char>(10))), "0x0A");
  EXPECT_EQ(Text(HexText(static_cast<unsigned short>(1))), "0x0001");
  EXPECT_EQ(Text(HexText(0xCAFEu)), "0x0000CAFE");
  EXPECT_EQ(Text(HexText(-1)), "0xFFFFFFFF");

  const unsigned char one[8] = {0x01};
  EXPECT_EQ(Text(FormatNumber<unsigned long long>(one, 8)), "0x0000000000000001");
  EXPECT_EQ(Text(FormatNumber<unsigned short>(one, 4)), "0x0001 0x0000");  // a byte count, not elements
  // Three bytes are fewer than one int, so there is no whole element to show.
  EXPECT_EQ(Text(FormatNumber<int>(one, 3)), "");
  const int minus[2] = {-2, 1};
  EXPECT_EQ(Text(FormatNumber<int>(minus, sizeof minus)), "0xFFFFFFFE 0x00000001");
  // The length is passed explicitly, so the zero byte in the middle does not end the text.
  EXPECT_EQ(Text(FormatString("A\0B", 3)), std::string("A\0B", 3));
}

TEST_F(TypeProxyTest, FindByNameMatchesExactBytesOnly) {
  for (const char* type : {"BYTE", "WORD", "DWORD", "QWORD", "BYTE []", "WORD []", "DWORD []", "QWORD []",
                           "char", "char []", "RESERVED", "RESERVED []"}) {
    Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(type));
    ASSERT_NE(proxy.Get(), nullptr) << type;
    EXPECT_EQ(Text(proxy->GetName()), type);
  }
  // Near misses of registered names: lower case, a trailing blank and a missing blank before the
  // brackets must each fail to match.
  for (const char* missing : {"dword", "BYTE ", "BYTE[]", "[unknown]", "SCSI_DEVICE_INFO", ""}) {
    EXPECT_EQ(TypeProxy::FindByName(Common::string(missing)).Get(), nullptr) << missing;
  }
  // HexTypeProxy carries the name "[unknown]", yet the lookup above shows that it cannot be found
  // in the registry under that name.
  EXPECT_EQ(Text(HexTypeProxy().GetName()), "[unknown]");
}

// Makes the release of a proxy observable by adding one to the caller's counter on destruction.
class CountedProxy : public NullTypeProxy {
 public:
  CountedProxy(const char* name, int& destroyed)
      : NullTypeProxy(Common::string(name)), m_destroyed(destroyed) {}
  ~CountedProxy() override { ++m_destroyed; }

 private:
  // Held by reference, so the counter must outlive the proxy.
  int& m_destroyed;
};

TEST_F(TypeProxyTest, TheFirstRegistrationOfANameWins) {
  // Used only to compare addresses: the same pointer coming back later means the entry was not
  // replaced.
  TypeProxy* first = TypeProxy::FindByName(Common::string("BYTE")).Get();
  int destroyed = 0;
  {
    Common::shared_ptr<TypeProxy> second(new CountedProxy("BYTE", destroyed));
    TypeProxy::Register(second);
    EXPECT_EQ(TypeProxy::FindByName(Common::string("BYTE")).Get(), first);
  }
  // The count reaches 1 at the end of the scope only if Register kept no copy of the rejected
  // proxy; a kept copy would leave it at 0.
  EXPECT_EQ(destroyed, 1);

  // Registering again changes nothing.
  RegisterTypeProxies();
  EXPECT_EQ(TypeProxy::FindByName(Common::string("BYTE")).Get(), first);

  // A new name is kept for the rest of the process.
  static int kept = 0;
  // The counter is static because this proxy stays registered after the test returns, and its
  // destructor writes through the reference. A local variable would be gone by then.
  TypeProxy::Register(Common::shared_ptr<TypeProxy>(new CountedProxy("TEST_ONLY", kept)));
  EXPECT_NE(TypeProxy::FindByName(Common::string("TEST_ONLY")).Get(), nullptr);
  EXPECT_EQ(kept, 0);
}

}  // namespace
