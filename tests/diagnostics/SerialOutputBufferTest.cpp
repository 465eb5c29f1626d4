// The serial output buffer read: the ring unrolled into reading order, the
// header as the simulated storage-system controller sends it, and the
// command-status node in place of the structure when the read fails.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/ReadSerialOutputBuffer.h"
#include "diagnostics/SerialOutputText.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/StorageSystem.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiagnosticTest;
using namespace DiscoveryTest;
using nlohmann::json;

namespace {

// A buffer of a header (host order) and the text area.
std::vector<uint8_t> SobBuffer(const std::string& area, uint32_t wrapped, uint32_t split) {
  // The text area starts at byte 1024, and header bytes not set below stay zero. An area of "hello
  // world" makes a buffer of 1035 bytes.
  std::vector<uint8_t> buffer(1024 + area.size(), 0);
  // Five consecutive 32-bit words: version at byte 0, signature at 4, total length at 8, wrapped
  // flag at 12 and split offset at 16. The split counts from the start of the text area, not of
  // the buffer.
  const uint32_t words[] = {2, 0xA5A55A5Au, uint32_t(buffer.size()), wrapped, split};
  std::memcpy(buffer.data(), words, sizeof words);
  std::memcpy(buffer.data() + 1024, area.data(), area.size());
  return buffer;
}

// A storage system whose controller keeps the serial output given.
DevicePtr SobStorageSystem(const json& serialOutput) {
  json controller = {{"serialNumber", "SOB-1"},
                     {"firmware", "3.02"},
                     {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}};
  // A null argument leaves the key out altogether, so the simulated controller falls back to its
  // own defaults.
  if (!serialOutput.is_null()) controller["serialOutput"] = serialOutput;
  json estate = {{"controllers", json::array({Controller("PENRITH", "SOB-LOCAL", 3)})},
                 {"storageSystems", json::array({{{"productId", "TALLIS SAS 6000 "},
                                                  {"chassisSerialNumber", "SOB-BOX"},
                                                  {"controllers", json::array({controller})}}})}};
  Load(estate);
  const DevicePtr root = KeptRoot();
  // Discovery has to run before the children are looked up, because it is what adds the storage
  // system under the root.
  Perform<Operations::DiscoverStorageSystem>(root);
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  // An empty pointer tells the caller that discovery found nothing; the tests assert on it before
  // going on.
  return systems.empty() ? DevicePtr() : systems[0];
}

NodePtr SobRoot(const DevicePtr& system, Core::OperationReturn* out = nullptr) {
  const Core::OperationReturn result = Perform<Operations::ReadSerialOutputBuffer>(system);
  // Success is expected even when the controller refuses the command, since that failure is shown
  // in the tree and not in the operation's status.
  EXPECT_EQ("ATTR_VALUE_STATUS_SUCCESS", std::string(result.GetValueString("ATTR_NAME_STATUS").CStr()));
  if (out != nullptr) *out = result;
  return DiagnosticRoot(result);
}

std::string SobMember(const NodePtr& structure, const char* name) {
  for (const NodePtr& member : Children(structure))
    if (Attr(member, "ATTR_NAME_NAME") == name) return Attr(member, "ATTR_NAME_VALUE");
  // A missing member fails the test here by name; the empty string returned afterwards just
  // satisfies the return type.
  ADD_FAILURE() << "no member " << name;
  return std::string();
}

// What a ring of area bytes shows of a log: its last area bytes without the
// line the writer began to overwrite.
std::string NewestLines(const std::string& log, size_t area) {
  // A log no longer than the area has not overwritten anything, so it is shown whole.
  if (log.size() <= area) return log;
  std::string tail = log.substr(log.size() - area);
  // The cut usually lands inside a line, so all up to and including the first line feed is
  // dropped. For the log "ab\ncd\nef\n" and an area of 5 the tail is "d\nef\n" and the result
  // "ef\n". A tail without a line feed is one broken line and gives nothing.
  const size_t feed = tail.find('\n');
  return feed == std::string::npos ? std::string() : tail.substr(feed + 1);
}

TEST(SerialOutputUnroll, TakesTheRingInReadingOrder) {
  // Unwrapped text is the area up to the split. Wrapped text begins after the first line feed
  // found from the split on, then continues with the area's start up to the split. In
  // "ab\ncdXY\nef\n" with split 5, "XY\n" is skipped, "ef\n" comes first and "ab\ncd" follows. If
  // no line feed is found, or it is the last byte, only the part before the split remains.
  const struct {
    const char* what;
    std::string area;
    uint32_t wrapped, split;
    std::string text;
  } cases[] = {
      {"not wrapped, nothing written", "abc", 0, 0, ""},
      {"not wrapped", "hello world", 0, 5, "hello"},
      {"wrapped: the overwritten line is left out", "ab\ncdXY\nef\n", 1, 5, "ef\nab\ncd"},
      {"wrapped: the line feed ends the area", "abcdef\n", 1, 3, "abc"},
      {"wrapped without a line feed after the split", "abcdef", 1, 2, "ab"},
      {"zero bytes stay in the text", std::string("a\0b", 3), 0, 3, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> buffer = SobBuffer(c.area, c.wrapped, c.split);
    Common::string text;
    ASSERT_TRUE(UnrollSerialOutput(buffer.data(), uint32_t(buffer.size()), text));
    // The length is passed explicitly because a string built from CStr() alone would end at the
    // first zero byte and miss the last case.
    EXPECT_EQ(c.text, std::string(text.CStr(), text.Length()));
  }
}

TEST(SerialOutputUnroll, RefusesAHeaderThatDoesNotFitTheBuffer) {
  Common::string text;
  std::vector<uint8_t> buffer = SobBuffer("abcdef", 0, 7);  // split past the area
  EXPECT_FALSE(UnrollSerialOutput(buffer.data(), uint32_t(buffer.size()), text));
  // A fresh, consistent header, so that the size passed next is the one thing out of step: the
  // header says 1030 bytes and the call offers 1029.
  buffer = SobBuffer("abcdef", 0, 2);
  EXPECT_FALSE(
      UnrollSerialOutput(buffer.data(), uint32_t(buffer.size()) - 1, text));  // length past the reply
  // A stated length of 1000 is below the 1024 bytes of the header itself. It is written over the
  // length word at byte 8.
  const uint32_t shortLength = 1000;
  std::memcpy(buffer.data() + 8, &shortLength, 4);
  EXPECT_FALSE(UnrollSerialOutput(buffer.data(), uint32_t(buffer.size()), text));
  EXPECT_FALSE(UnrollSerialOutput(buffer.data(), 512, text));  // no whole header
}

TEST(SerialOutputRead, ShowsTheControllersHeaderAndNewestText) {
  std::string lines;
  // Ten lines of 15 bytes and two of 16 make 182 bytes, well over the 64-byte area used below, so
  // the ring has to wrap.
  for (int i = 0; i < 12; ++i) lines += "event " + std::to_string(i) + " logged\n";
  const std::string start = "Controller SOB-1 firmware 3.02 started\n";
  // The start message precedes the configured text in the log. With 39 + 182 = 221 bytes in a
  // 64-byte area, the last 64 bytes are the end of event 7 and the whole of events 8 to 11. The
  // start message alone takes 39 bytes, so an area of 40 holds it unwrapped.
  const struct {
    const char* what;
    json serialOutput;
    std::string version, length, wrapped, text;
  } cases[] = {
      {"a fresh controller", json(), "0x00000002", "0x00001000", "0x00000000", start},
      {"a wrapped ring",
       {{"size", 1024 + 64}, {"text", lines}},
       "0x00000002",
       "0x00000440",
       "0x00000001",
       NewestLines(start + lines, 64)},
      {"an old format sends words",
       {{"version", 1}, {"size", 1024 + 64}, {"text", lines}},
       "0x00000001",
       "0x00000440",
       "0x00000001",
       NewestLines(start + lines, 64)},
      {"a buffer that just fits",
       {{"size", 1024 + 40}, {"text", ""}, {"lockupCode", 77}},
       "0x00000002",
       "0x00000428",
       "0x00000000",
       start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr system = SobStorageSystem(c.serialOutput);
    ASSERT_NE(nullptr, system.Get());
    const NodePtr root = SobRoot(system);
    ASSERT_NE(nullptr, root.Get());
    EXPECT_EQ((std::vector<std::string>{}), Keys(root));
    ASSERT_EQ(1u, Children(root).size());
    const NodePtr structure = Children(root)[0];
    EXPECT_EQ("SERIAL_OUTPUT_BUFFER", Attr(structure, "ATTR_NAME_NAME"));
    EXPECT_FALSE(Has(structure, "ATTR_NAME_SIZE"));
    // Names and order are both compared, which is what allows the text to be taken as the last
    // child further down.
    EXPECT_EQ((std::vector<std::string>{"dwVersion", "dwSignature", "dwLength", "dwWrapped", "dwSplitOffset",
                                        "dwLockupValid", "dwLockupCode", "bSerialOutput"}),
              ChildNames(structure));
    for (const NodePtr& member : Children(structure)) {
      // The exact key list also proves that no member carries an offset.
      EXPECT_EQ(
          (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
          Keys(member));
    }
    EXPECT_EQ(c.version, SobMember(structure, "dwVersion"));
    EXPECT_EQ("0xA5A55A5A", SobMember(structure, "dwSignature"));
    EXPECT_EQ(c.length, SobMember(structure, "dwLength"));
    EXPECT_EQ(c.wrapped, SobMember(structure, "dwWrapped"));
    EXPECT_EQ(c.text, SobMember(structure, "bSerialOutput"));
    const NodePtr text = Children(structure).back();
    EXPECT_EQ("char []", Attr(text, "ATTR_NAME_TYPE"));
    // The size is that of the unrolled text, not of the area: 62 for the wrapped rings of 64
    // bytes.
    EXPECT_EQ(std::to_string(c.text.size()), Attr(text, "ATTR_NAME_SIZE"));
  }
}

// A refused read, and one that ends in an underrun while its SCSI status is
// CHECK CONDITION (the command layer counts that as done): both give the
// command-status node, and the read itself still succeeds.
TEST(SerialOutputRead, AFailedReadLeavesTheCommandStatus) {
  // The values follow the order of the child names checked below. The command status has four
  // hexadecimal digits and the other four have two; 0x02 is the SCSI status CHECK CONDITION.
  const struct {
    const char* what;
    uint16_t commandStatus;
    std::vector<std::string> values;
  } cases[] = {
      {"check condition", 1, {"0x0001", "0x02", "0x05", "0x24", "0x00"}},
      {"underrun with check condition", 2, {"0x0002", "0x02", "0x05", "0x24", "0x00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr system = SobStorageSystem(json());
    ASSERT_NE(nullptr, system.Get());
    SelkSim::Control::Fault fault;
    fault.commandStatus = c.commandStatus;
    // Sense key 5 is ILLEGAL REQUEST and code 0x24 is an invalid field in the command block; both
    // come back in the expected values.
    fault.sense = SelkSim::Control::SenseData(5, 0x24);
    // Casting references rather than pointers means a wrong device type throws std::bad_cast
    // instead of passing a null on.
    void* handle =
        dynamic_cast<ConcreteSCSIDevice&>(dynamic_cast<Schema::StorageSystem&>(*system)).GetHandle();
    // Armed after discovery has finished, so that the single failure falls on the buffer read and
    // not on one of the discovery commands.
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
    const NodePtr root = SobRoot(system);
    ASSERT_NE(nullptr, root.Get());
    ASSERT_EQ(1u, Children(root).size());
    const NodePtr status = Children(root)[0];
    // The failure node has the same name as the normal structure; a reader must tell them apart by
    // their children.
    EXPECT_EQ("SERIAL_OUTPUT_BUFFER", Attr(status, "ATTR_NAME_NAME"));
    EXPECT_EQ((std::vector<std::string>{"wCommandStatus", "bScsiStatus", "bSenseKey", "bASC", "bASCQ"}),
              ChildNames(status));
    std::vector<std::string> values;
    for (const NodePtr& error : Children(status)) values.push_back(Attr(error, "ATTR_NAME_VALUE"));
    EXPECT_EQ(c.values, values);
  }
}

TEST(SerialOutputRead, IsOfferedOnEveryStorageSystem) {
  const DevicePtr system = SobStorageSystem(json());
  ASSERT_NE(nullptr, system.Get());
  Operations::ReadSerialOutputBuffer operation;
  // The filter is applied without running the operation, so availability here does not depend on a
  // read succeeding.
  EXPECT_TRUE(operation.Filter()->Apply(system).IsAvailable());
  EXPECT_EQ(Core::DeviceOperation::TYPE_READ, operation.Type());
}

}  // namespace
