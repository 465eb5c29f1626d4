// Fuzz target: the Selk C API's entry points over a small estate of every
// kind of object. The input is a list of calls; each names its entry point,
// the object, and the fields of the request block, with buffers that are as
// long as the block says (the API's contract). The library must answer
// every call without touching memory outside the buffers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "selksim/Control.h"
#include "tables/Selk.h"

namespace {

// Drives are referred to by position: 0 to 2 form the RAID 5 array, 3 is its spare and 4 stays
// unassigned, so adding or removing a drive shifts what these numbers mean. Text the loader
// refuses aborts the target on its first input.
const char kEstate[] = R"({
  "controllers": [{"model": "PENRITH", "serialNumber": "FUZZ1",
    "physicalDrives": [{}, {"interface": "SATA", "media": "solidState"}, {}, {}, {}],
    "enclosures": [{"box": 1}], "expanders": [{"enclosure": 1}],
    "tapeDrives": [{}],
    "arrays": [{"drives": [0, 1, 2], "spares": [3], "logicalDrives": [{"raid": "5", "blocks": 4194304,
      "host": {"extents": [{"lengthBytes": 1048576}]}}]}]}],
  "fibreAdapters": [{}],
  "hostBusAdapters": [{"csmiDevices": [{"type": "expander"}, {"type": "enclosure"}, {}]}],
  "storageSystems": [{"productId": "TALLIS SAS 6000", "tbmAddress": "10.0.0.5",
    "physicalDrives": [{}, {}], "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}],
    "controllers": [{"paths": [{"host": "fibre:0"}, {"host": "controller:0", "externalLun": 40}]}]}],
  "otherControllers": [{"pci": {"bus": 7}, "drives": [{}, {"interface": "SATA"}]}]
})";

// Reads the input from the front; past its end every read is zero.
class Input {
 public:
  // Keeps the pointer without copying, so an Input must not outlive the bytes it is given.
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Most significant byte first: 01 02 03 04 gives 0x01020304. If the input ends after 01 02, the
  // missing bytes count as zero and the result is 0x01020000.
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  // The result has exactly `count` bytes even when the input runs out, so callers can copy or
  // index it without checking how much was left.
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> bytes(count, 0);
    for (uint8_t& b : bytes) b = Byte();
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Appends each object found below `parent`, a child before its own children, so the order of
// `handles` follows the estate and an input picks the same object on every run.
void Collect(SELK_HANDLE parent, std::vector<SELK_HANDLE>& handles, int depth) {
  static const uint32_t kinds[] = {SELK_KIND_HOST_DEVICE,      SELK_KIND_FAILED_CONTROLLER,
                                   SELK_KIND_PHYSICAL_DRIVE,   SELK_KIND_TAPE_DRIVE,
                                   SELK_KIND_LOGICAL_DRIVE,    SELK_KIND_REMOTE_DEVICE,
                                   SELK_KIND_DISK_EXTENT,      SELK_KIND_CSMI_DEVICE,
                                   SELK_KIND_OTHER_CONTROLLER, SELK_KIND_OTHER_DRIVE};
  // Called with depth 0 for a root, this lets objects down to four levels below it be collected;
  // those on the fourth are listed but not searched.
  if (depth > 3) return;
  for (uint32_t kind : kinds) {
    for (uint32_t index = 0; index < 16; ++index) {
      SELK_HANDLE child = nullptr;
      // The first index refused ends the kind, so children are expected to be numbered from 0
      // without gaps; the 17th and later of one kind are not collected.
      if (SelkEnumObject(parent, kind, index, &child, nullptr, nullptr) != SELK_STATUS_SUCCESS) break;
      handles.push_back(child);
      Collect(child, handles, depth + 1);
    }
  }
}

// Lengths up to 64 KiB, mostly small.
uint32_t Length(Input& in) {
  const uint32_t raw = in.Byte() << 8 | in.Byte();
  // With the top bit clear only 12 bits count, giving at most 4095; with it set the value stays
  // whole, at least 32768. So 0x1234 becomes 0x0234 (564), while 0x9000 stays 36864.
  return (raw & 0x8000) ? raw & 0xFFFF : raw & 0x0FFF;
}

}  // namespace

// The status of the calls made from the input is ignored, since a refusal is as good an answer as
// a success. What fails a run is a crash or a bad memory access.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool loaded = SelkSim::Control::LoadScenarioText(kEstate);
  // The estate is loaded again for each input, so that calls made for an earlier one do not decide
  // what this one finds.
  if (!loaded || !SelkSim::Control::LoadScenarioText(kEstate)) std::abort();
  // The null handle is a valid pick for the calls below, and it keeps the list from being empty,
  // which the modulo on its size relies on.
  std::vector<SELK_HANDLE> handles = {nullptr};
  std::vector<SELK_HANDLE> roots;
  for (uint32_t root : {SELK_ROOT_HOST_CONTROLLERS, SELK_ROOT_FIBRE_DEVICES, SELK_ROOT_HOST_BUS_ADAPTERS,
                        SELK_ROOT_OTHER_CONTROLLERS}) {
    SELK_HANDLE handle = nullptr;
    if (SelkOpenObject(nullptr, root, &handle, 0, nullptr) == SELK_STATUS_SUCCESS) {
      roots.push_back(handle);
      handles.push_back(handle);
      Collect(handle, handles, 0);
    }
  }
  Input in(data, size);
  // Each round takes at least two bytes, and 64 rounds bound the time of one input. A call begun
  // on the last bytes is still made, its remaining fields zero.
  for (int calls = 0; calls < 64 && !in.Empty(); ++calls) {
    // 0 to 4 have their own case and 5 falls to the default, so a new case needs a larger modulus
    // too.
    const uint8_t entry = in.Byte() % 6;
    // One byte is the index, so only the first 256 handles can be picked should the estate grow
    // beyond that.
    SELK_HANDLE handle = handles[in.Byte() % handles.size()];
    switch (entry) {
      case 0: {  // SelkControlObject
        // The free word is read even when a named code is picked, so the fields after it sit at
        // the same offset whatever the code.
        const uint32_t codes[] = {SELK_CONTROL_BMIC, SELK_CONTROL_SCSI, SELK_CONTROL_ROM_VARIABLE,
                                  SELK_CONTROL_PASS_THROUGH, in.Word()};
        const uint32_t code = codes[in.Byte() % 5];
        const uint32_t directions[] = {SELK_DIRECTION_IN,
                                       SELK_DIRECTION_OUT,
                                       SELK_DIRECTION_NONE,
                                       SELK_DIRECTION_CONTROLLER_IN,
                                       SELK_DIRECTION_CONTROLLER_OUT,
                                       in.Word()};
        const uint32_t direction = directions[in.Byte() % 6];
        std::vector<uint8_t> buffer(Length(in));
        // At most 512 bytes are taken from the input and the rest of the buffer stays zero, so a
        // large length does not use up the bytes meant for later calls.
        const std::vector<uint8_t> written = in.Bytes(std::min<size_t>(buffer.size(), 512));
        std::copy(written.begin(), written.end(), buffer.begin());
        std::vector<uint8_t> sense(in.Byte() % 64);
        std::vector<uint8_t> cdb = in.Bytes(16);
        const uint8_t cdbLength = in.Byte() % 20;  // beyond 16 too: it must be refused unread
        if (cdbLength > 16) cdb.resize(16);
        uint32_t length = 0;
        if (code == SELK_CONTROL_BMIC) {
          SelkBmicBlock block{};
          block.opcode = in.Byte();
          block.blockNumber = in.Word();
          block.address = uint16_t(in.Word());
          block.extraParameter = in.Byte();
          // An empty buffer is passed as null with length 0, since the pointer of an empty vector
          // is unspecified.
          block.data = buffer.empty() ? nullptr : buffer.data();
          block.dataLength = uint32_t(buffer.size());
          block.sense = sense.empty() ? nullptr : sense.data();
          block.senseLength = uint32_t(sense.size());
          // 16 of the 256 byte values, those with the low four bits zero, replace the structure's
          // size by a byte of the input. Past the input's end this gives length 0.
          length = (in.Byte() & 0x0F) == 0 ? in.Byte() : sizeof block;
          SelkControlObject(handle, code, direction, &block, &length, nullptr, 0);
        } else if (code == SELK_CONTROL_SCSI) {
          SelkScsiBlock block{};
          block.cdb = cdb.data();
          block.cdbLength = cdbLength;
          block.data = buffer.empty() ? nullptr : buffer.data();
          block.dataLength = uint32_t(buffer.size());
          block.sense = sense.empty() ? nullptr : sense.data();
          block.senseLength = uint32_t(sense.size());
          length = sizeof block;
          SelkControlObject(handle, code, direction, &block, &length, nullptr, 0);
        } else if (code == SELK_CONTROL_PASS_THROUGH) {
          SelkPassThroughBlock block{};
          const std::vector<uint8_t> lun = in.Bytes(8);
          std::memcpy(block.lunAddress, lun.data(), 8);
          block.cdb = cdb.data();
          block.cdbLength = cdbLength;
          block.data = buffer.empty() ? nullptr : buffer.data();
          block.dataLength = uint32_t(buffer.size());
          block.sense = sense.empty() ? nullptr : sense.data();
          block.senseLength = uint32_t(sense.size());
          length = sizeof block;
          SelkControlObject(handle, code, direction, &block, &length, nullptr, 0);
        } else if (code == SELK_CONTROL_ROM_VARIABLE) {
          std::vector<uint8_t> name = in.Bytes(in.Byte() % 40);
          // The block has no length for the name, so it must end in a zero byte; a zero among the
          // bytes drawn ends it sooner.
          name.push_back(0);
          SelkRomVariableBlock block{};
          block.name = reinterpret_cast<const char*>(name.data());
          block.data = buffer.empty() ? nullptr : buffer.data();
          block.dataLength = uint32_t(buffer.size());
          length = sizeof block;
          SelkControlObject(handle, code, direction, &block, &length, nullptr, 0);
        } else {
          // Another code, with the buffer as its block: never one of the codes
          // above, whose blocks hold pointers.
          if (code == SELK_CONTROL_BMIC || code == SELK_CONTROL_SCSI || code == SELK_CONTROL_ROM_VARIABLE ||
              code == SELK_CONTROL_PASS_THROUGH)
            break;
          length = uint32_t(buffer.size());
          SelkControlObject(handle, code, direction, buffer.empty() ? nullptr : buffer.data(), &length,
                            nullptr, 0);
        }
        break;
      }
      case 1: {  // SelkGetObjectInfo
        const uint32_t infoClass = in.Byte() % 20;
        // Between 1 and 4096 bytes, so there is always a real buffer, and it is exactly as long as
        // `length` says, which lets a memory checker notice a write just past it.
        std::vector<uint8_t> buffer(Length(in) % 4096 + 1);
        uint32_t length = uint32_t(buffer.size());
        SelkGetObjectInfo(handle, infoClass, 0, buffer.data(), &length);
        break;
      }
      case 2: {  // SelkSetObjectInfo (not the notices: their blocks carry a callback)
        const uint32_t classes[] = {SELK_INFO_BUS_RESCAN, SELK_INFO_RELEASE_VOLUME, in.Word() & 0xFFFF};
        uint32_t infoClass = classes[in.Byte() % 3];
        // The free value can hit a notice class by chance. Leaving here reads no block, so the
        // next call starts at the following byte.
        if (infoClass == SELK_INFO_REGISTER_NOTICE || infoClass == SELK_INFO_REMOVE_NOTICE) break;
        std::vector<uint8_t> block = in.Bytes(in.Byte() % 32 + 1);
        uint32_t length = uint32_t(block.size());
        SelkSetObjectInfo(handle, infoClass, 0, block.data(), &length);
        break;
      }
      case 3: {  // SelkEnumObject
        SELK_HANDLE child = nullptr;
        // Gives 0x8000 to 0x800F or 0xC000 to 0xC00F, whether or not a kind has that number. The
        // child found is not added to `handles`, so later picks do not depend on it.
        const uint32_t kind = (in.Byte() & 1 ? 0xC000u : 0x8000u) | (in.Byte() % 0x10);
        SelkEnumObject(handle, kind, in.Byte(), &child, nullptr, nullptr);
        break;
      }
      case 4: {  // SelkOption
        uint32_t value = in.Byte() % 3;
        SelkOption(in.Byte() % 3, &value, in.Byte() % 3);
        break;
      }
      default:
        // The remainder keeps each step below 3600 before scaling: a word of 3661 leaves 61 and
        // advances the clock by 61000.
        SelkSim::Control::AdvanceClock(int64_t(in.Word() % 3600) * 1000);
        break;
    }
  }
  // Closed only after the last call, because `handles` holds these same roots and any round may
  // pick one.
  for (SELK_HANDLE root : roots) SelkCloseObject(root);
  return 0;
}
