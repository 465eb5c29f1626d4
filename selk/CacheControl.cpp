/*
 * Answers BMIC and SCSI reads from replies kept per device state and sends the other requests to
 * the library. CacheControlObject is the general entry: it withholds changes, adjusts the flags
 * and picks the path for the request kind. A read is looked up by key and, on a miss, sent and its
 * reply kept. A BMIC write is either staged and played onto the kept replies, when the virtual
 * state is on, or sent after the handle's caches are cleared. A state pointer must be fetched
 * again after a library call.
 */
#include "selk/CacheControl.h"

#include <cstring>
#include <vector>

#include "selk/CacheState.h"
#include "selk/CacheTransactions.h"
#include "selk/ChangingCalls.h"
#include "selk/Library.h"

using namespace SelkCache;

namespace {

typedef std::vector<uint8_t> ByteVector;

// Goes by length and not by a terminator, so zero bytes inside a reply survive.
ByteVector ToVector(const Common::string& bytes) {
  const uint8_t* begin = reinterpret_cast<const uint8_t*>(bytes.CStr());
  return ByteVector(begin, begin + bytes.Length());
}
// An empty vector is passed on as null with length 0, because its data() need not point at
// anything.
Common::string FromVector(const ByteVector& bytes) {
  return Bytes(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

// Little-endian field access that refuses to leave the block.
bool Fits(size_t size, size_t offset, size_t width) { return offset <= size && width <= size - offset; }
// Reads from the highest byte down, so the bytes 34 12 give 0x1234. It checks no bounds itself:
// test the range with Fits beforehand.
uint64_t Get(const uint8_t* data, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i > 0; --i) {
    value = (value << 8) | data[offset + i - 1];
  }
  return value;
}
// Bits above the width are dropped: 0x12345 with width 2 is written as 45 23. Bounds are the
// caller's to check, as with Get.
void Put(uint8_t* data, size_t offset, size_t width, uint64_t value) {
  for (size_t i = 0; i < width; ++i) {
    data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}
// Copies width bytes between two blocks when both hold them.
void CopyField(ByteVector& to, size_t toOffset, const uint8_t* from, size_t fromSize, size_t fromOffset,
               size_t width) {
  // Both ranges are tested before anything moves, so a field is copied whole or left as it was.
  if (Fits(to.size(), toOffset, width) && Fits(fromSize, fromOffset, width)) {
    std::memcpy(to.data() + toOffset, from + fromOffset, width);
  }
}

uint32_t SendBmic(SELK_HANDLE handle, uint32_t direction, SelkBmicBlock* block, uint32_t* length,
                  void* reserved1, uint32_t reserved2) {
  return Selk::TheLibrary().ControlObject(handle, SELK_CONTROL_BMIC, direction, block, length, reserved1,
                                          reserved2);
}
uint32_t SendScsi(SELK_HANDLE handle, uint32_t direction, SelkScsiBlock* block, uint32_t* length,
                  void* reserved1, uint32_t reserved2) {
  return Selk::TheLibrary().ControlObject(handle, SELK_CONTROL_SCSI, direction, block, length, reserved1,
                                          reserved2);
}

// A usable buffer: a length without a buffer is the library's to refuse.
bool Usable(const void* pointer, uint32_t length) { return pointer != nullptr || length == 0; }

// Serves a read from a cached reply (both reply kinds share the rule).
template <class Entry, class Block>
void ServeHit(const Entry& entry, Block* block, uint32_t senseReturned) {
  // The caller must have checked that the kept data is at least dataLength long and the kept sense
  // exactly senseLength. The length test keeps a null buffer, allowed with length 0, away from
  // memcpy.
  if (block->dataLength > 0) {
    std::memcpy(block->data, entry.data.CStr(), block->dataLength);
  }
  // Only a request for the full kept length gets the kept sense and status. Asking for 64 bytes of
  // a 512-byte reply gives the first 64, a zeroed sense buffer, SCSI status 0 and command status
  // 3, and leaves senseLength as the caller set it.
  if (entry.data.Length() == block->dataLength) {
    if (block->senseLength > 0) {
      std::memcpy(block->sense, entry.sense.CStr(), block->senseLength);
    }
    block->senseLength = senseReturned;
    block->scsiStatus = entry.scsiStatus;
    block->commandStatus = entry.commandStatus;
  } else {
    if (block->senseLength > 0) {
      std::memset(block->sense, 0, block->senseLength);
    }
    block->scsiStatus = 0;
    block->commandStatus = 3;
  }
}

// Whether a fresh reply that replaces a kept one answers otherwise than it
// did: other data where both hold some, another status, another question.
// Readers of the kept reply saw nothing else, so a replacement that only
// lengthens it or changes the sense buffer's size changes no answer.
bool SameData(const Common::string& kept, const Common::string& fresh) {
  // Just the shared beginning counts: 01 02 03 against 01 02 is the same data, and an empty side
  // equals anything.
  const size_t common = kept.Length() < fresh.Length() ? kept.Length() : fresh.Length();
  return common == 0 || std::memcmp(kept.CStr(), fresh.CStr(), common) == 0;
}
// The extra parameter is compared because it is not part of the key: two requests that differ only
// in it share one entry.
bool AnswersOtherwise(const _BMIC_READ_CACHE& kept, const _BMIC_READ_CACHE& fresh) {
  return kept.extraParameter != fresh.extraParameter || kept.scsiStatus != fresh.scsiStatus ||
         kept.commandStatus != fresh.commandStatus || !SameData(kept.data, fresh.data);
}
// No question to compare here, since the key is made from the command bytes themselves.
bool AnswersOtherwise(const _SCSI_READ_CACHE& kept, const _SCSI_READ_CACHE& fresh) {
  return kept.scsiStatus != fresh.scsiStatus || kept.commandStatus != fresh.commandStatus ||
         !SameData(kept.data, fresh.data);
}

// ---- Merge of a re-read controller reply into the cached one ----

void MergeControllerReply(uint8_t opcode, _BMIC_READ_CACHE& cached, const uint8_t* reply,
                          size_t replyLength) {
  ByteVector data = ToVector(cached.data);
  // Takes over only the fields listed for the opcode, so that the effects of simulated writes
  // elsewhere in the reply survive. For 0x72, bytes 0 to 3 are refreshed while bytes 4 and 5,
  // which a simulated 0x62 sets, stay.
  switch (opcode) {
    case 0x12:
      CopyField(data, 421, reply, replyLength, 421, 4);
      CopyField(data, 988, reply, replyLength, 988, 8);
      break;
    case 0x70:
      // Replaced whole, but only at equal length, so a merge does not shorten or lengthen the kept
      // reply.
      if (data.size() == replyLength) {
        data.assign(reply, reply + replyLength);
      }
      break;
    case 0x72:
      CopyField(data, 0, reply, replyLength, 0, 2);
      CopyField(data, 2, reply, replyLength, 2, 2);
      break;
    default:
      // Leaves before the assignment below: the kept reply of any other opcode is not changed by a
      // merge.
      return;
  }
  cached.data = FromVector(data);
}

// ---- Simulation of controller writes under the virtual state ----

// Offsets in LOGICAL_DRIVE_CONFIG.
constexpr size_t kDistributionMode = 6, kAssignedDrives = 10, kFaultTolerance = 12, kBigBlocks = 16,
                 kParityGroups = 29, kParamTable = 30, kMaxCylinders = 30, kMaxHeads = 32,
                 kSectorsPerTrack = 44, kDistribution = 50, kBlocksOnVolume = 74, kBlocksPerDrive = 78,
                 kBigDriveMap = 98, kBigSpareMap = 114, kExtendedDriveMapOffset = 250,
                 kExtendedSpareMapOffset = 252, kMaxPhysicalDevices = 260;

// Number of drives' worth of data in a volume. Each unsigned subtraction is guarded, so too few
// drives give 0 and not a wrapped count, and a group count of 0 returns before the division.
// Without grouping, 6 drives give 4 in mode 5 and 5 in mode 3; 8 drives give 3 in mode 4 and 4 in
// mode 2. The caller takes 0 as "cannot be computed".
uint16_t DataDriveCount(uint16_t mode, uint16_t drives, uint8_t distribution, uint8_t groups) {
  const bool grouped = distribution != 2;
  switch (mode) {
    case 5:
      if (!grouped) return drives >= 2 ? drives - 2 : 0;
      if (groups == 0) return 0;
      return drives >= 2 * (drives / groups) ? drives - 2 * (drives / groups) : 0;
    case 4:
      return drives / 2 >= 1 ? drives / 2 - 1 : 0;
    case 3:
      if (!grouped) return drives >= 1 ? drives - 1 : 0;
      if (groups == 0) return 0;
      return drives - drives / groups;
    case 2:
      return drives / 2;
    case 1:
      return drives >= 1 ? drives - 1 : 0;
    default:
      return drives;
  }
}

// Fills dwBlocksOnVolume and dwBlocksPerDrive of a configuration block. A
// block too short for the fields, or whose strip size or data-drive count is
// 0, keeps what the caller wrote in dwBlocksPerDrive.
void ComputeLogicalDriveBlocks(uint8_t* config, size_t size) {
  // This is the last field used here, so one test covers all the reads and writes below.
  if (!Fits(size, kBlocksPerDrive, 4)) {
    return;
  }
  uint64_t total = 0;
  const uint16_t cylinders = static_cast<uint16_t>(Get(config, kMaxCylinders, 2));
  // A cylinder count of 0xFFFF means that the size stands in the 8-byte field. Any other count is
  // multiplied out, for example 1000 * 255 * 32 = 8160000 blocks; even the largest such product
  // fits in 32 bits.
  if (cylinders != 0xFFFF) {
    const uint32_t blocks = static_cast<uint32_t>(cylinders) * config[kMaxHeads] * config[kSectorsPerTrack];
    Put(config, kBlocksOnVolume, 4, blocks);
    Put(config, kBigBlocks, 8, 0);
    total = blocks;
  } else {
    Put(config, kBlocksOnVolume, 4, 0xFFFFFFFFu);
    total = Get(config, kBigBlocks, 8);
  }
  const uint64_t d = DataDriveCount(static_cast<uint16_t>(Get(config, kFaultTolerance, 2)),
                                    static_cast<uint16_t>(Get(config, kAssignedDrives, 2)),
                                    config[kDistributionMode], config[kParityGroups]);
  const uint64_t s = Get(config, kDistribution, 2);
  // Must come before the divisions below. The volume's size fields are already written at this
  // point; only the per-drive field is left alone.
  if (s == 0 || d == 0) {
    return;
  }
  const uint64_t stripe = static_cast<uint32_t>(s * d);
  uint64_t perDrive = 0;
  // Decides whether the last stripe is full, apart from a partial strip. With s = 128 and d = 3, a
  // total of 800 has 6 whole strips, 6 % 3 is 0, and the result is 128 * 2 + 32 = 288. A total of
  // 1000 has 7 strips, so a further strip is begun and the result is 128 * 3 = 384.
  if ((total / s) % d == 0) {
    perDrive = s * (total / stripe) + total % s;
  } else {
    perDrive = s * (total / stripe + 1);
  }
  Put(config, kBlocksPerDrive, 4, static_cast<uint32_t>(perDrive));
}

// The data and spare maps of a configuration block for n drives.
void LoadMaps(const uint8_t* config, size_t size, size_t n, bool extended, ByteVector& data,
              ByteVector& spare) {
  // Rounded up to whole bytes: 130 drives need 17.
  const size_t bytes = (n + 7) / 8;
  data.assign(bytes, 0);
  spare.assign(bytes, 0);
  if (extended) {
    // The block itself says where its extended maps lie. An offset of 0, or one whose map would
    // run past the block's end, leaves that map clear.
    const size_t dataOffset =
        Fits(size, kExtendedDriveMapOffset, 2) ? Get(config, kExtendedDriveMapOffset, 2) : 0;
    const size_t spareOffset =
        Fits(size, kExtendedSpareMapOffset, 2) ? Get(config, kExtendedSpareMapOffset, 2) : 0;
    if (dataOffset != 0 && Fits(size, dataOffset, bytes)) {
      std::memcpy(data.data(), config + dataOffset, bytes);
    }
    if (spareOffset != 0 && Fits(size, spareOffset, bytes)) {
      std::memcpy(spare.data(), config + spareOffset, bytes);
    }
  }
  // The fixed maps cover the first 128 drives and are combined with the extended ones by OR, so a
  // drive named in either counts.
  for (size_t i = 0; i < bytes && i < 16; ++i) {
    if (Fits(size, kBigDriveMap + i, 1)) data[i] |= config[kBigDriveMap + i];
    if (Fits(size, kBigSpareMap + i, 1)) spare[i] |= config[kBigSpareMap + i];
  }
}

// Drive 10 is bit 2 of byte 1. The index must lie within the map, as nothing here checks it.
bool Bit(const ByteVector& map, size_t index) { return (map[index / 8] >> (index % 8)) & 1; }

// Finds the drives whose place in the data or spare map differs between the two configurations and
// corrects the role bits in their kept 0x15 replies. Both blocks are read with the drive count and
// layout of the new one, which gives all four maps the same length and lets one index serve them
// all.
void UpdateDriveRoles(_CACHE_STATE& state, const ByteVector& before, const ByteVector& after) {
  const uint64_t maxDevices =
      Fits(after.size(), kMaxPhysicalDevices, 2) ? Get(after.data(), kMaxPhysicalDevices, 2) : 0;
  const size_t n = maxDevices > 0 ? maxDevices : 128;
  // The extended maps are used only beyond 128 drives and only when both offsets are set;
  // otherwise the fixed maps stand alone.
  const bool extended = n > 128 && Fits(after.size(), kExtendedSpareMapOffset, 2) &&
                        Get(after.data(), kExtendedDriveMapOffset, 2) != 0 &&
                        Get(after.data(), kExtendedSpareMapOffset, 2) != 0;
  ByteVector newData, newSpare, oldData, oldSpare;
  LoadMaps(after.data(), after.size(), n, extended, newData, newSpare);
  LoadMaps(before.data(), before.size(), n, extended, oldData, oldSpare);

  // Stays true when no 0x11 reply is kept. A kept reply decides by bit 0x20 of byte 145, and one
  // too short to hold that byte counts as false.
  bool sasNumbering = true;
  LeveledMap<BmicKey, _BMIC_READ_CACHE>::Map::iterator identify =
      state.bmicReads.live.find(MakeBmicKey(0x11, 0, 0));
  if (identify != state.bmicReads.live.end()) {
    const Common::string& reply = identify->second.data;
    sasNumbering = reply.Length() > 145 && (static_cast<uint8_t>(reply.CStr()[145]) & 0x20) != 0;
  }
  const bool remote = state.infoReads.live.count(SELK_INFO_REMOTE_DEVICE) != 0;

  for (size_t j = 0; j < 8 * newData.size(); ++j) {
    if (Bit(newData, j) == Bit(oldData, j) && Bit(newSpare, j) == Bit(oldSpare, j)) {
      continue;
    }
    const uint32_t target = static_cast<uint32_t>(sasNumbering ? j : j + 128);
    // Rebuilds the key under which the drive's reply was kept. Map index 3 without SAS numbering
    // is target 131 (0x83): block 0x83000000 normally, 0x83 when a remote-device reply is kept.
    // Index 300 with SAS numbering is 0x12C, which puts 0x2C in the block and 0x100 in the drive
    // part.
    const uint32_t block = remote ? (target & 0xFF) : (target & 0xFF) << 24;
    const uint16_t drive = static_cast<uint16_t>(target & 0xFF00);
    LeveledMap<BmicKey, _BMIC_READ_CACHE>::Map::iterator reply =
        state.bmicReads.live.find(MakeBmicKey(0x15, block, drive));
    // A drive whose reply was not read yet, or is too short to hold byte 104, has nothing to
    // correct.
    if (reply == state.bmicReads.live.end() || reply->second.data.Length() <= 104) {
      continue;
    }
    ByteVector data = ToVector(reply->second.data);
    // Both role bits are cleared first, because a drive may have left either map. A data drive
    // turned spare goes from 0x21 to 0x41, its other bits untouched.
    data[104] &= static_cast<uint8_t>(~0x60);
    if (Bit(newData, j)) data[104] |= 0x20;
    if (Bit(newSpare, j)) data[104] |= 0x40;
    reply->second.data = FromVector(data);
  }
}

// Rounds to the nearest multiple of five: 12 becomes 10 and 13 becomes 15. Only the low byte of
// the value is used.
uint8_t RoundToFive(uint32_t value) {
  uint8_t percent = static_cast<uint8_t>(value);
  const uint8_t remainder = percent % 5;
  return static_cast<uint8_t>(remainder <= 2 ? percent - remainder : percent + (5 - remainder));
}

// Offsets in CACHE_CONFIG_STATUS.
constexpr size_t kReadCache = 4, kWriteCache = 6, kTotalMemory = 38, kShiftFactor = 217, kPercentRead = 224,
                 kPercentWrite = 225;

void ComputeCachePercentages(uint8_t* block, size_t size) {
  // The last field used here, so this one test covers the others.
  if (!Fits(size, kPercentWrite, 1)) {
    return;
  }
  const uint32_t k = block[kShiftFactor];
  // The shift count comes from the block, so it is limited before use. A total of 0 ends the work,
  // which also keeps the divisions below from dividing by zero.
  const uint32_t total = k >= 32 ? 0 : static_cast<uint32_t>(Get(block, kTotalMemory, 2) << k);
  if (total == 0) {
    return;
  }
  const uint64_t read = static_cast<uint32_t>(Get(block, kReadCache, 2) << k);
  const uint64_t write = static_cast<uint32_t>(Get(block, kWriteCache, 2) << k);
  // With a shift of 0 and a total of 1024, a read share of 256 gives 25, and a write share of 700
  // gives 68, rounded to 70.
  block[kPercentRead] = RoundToFive(static_cast<uint32_t>(read * 100 / total));
  block[kPercentWrite] = RoundToFive(static_cast<uint32_t>(write * 100 / total));
}

// Points into the live map, so callers change the kept reply through it. Null when that reply is
// not kept; no entry is created, and a simulated write therefore alters only replies that were
// read before.
_BMIC_READ_CACHE* Cached(_CACHE_STATE& state, uint8_t opcode, uint32_t block, uint16_t drive) {
  LeveledMap<BmicKey, _BMIC_READ_CACHE>::Map::iterator found =
      state.bmicReads.live.find(MakeBmicKey(opcode, block, drive));
  return found == state.bmicReads.live.end() ? nullptr : &found->second;
}

// Writes that are answered here under the virtual state and not sent. An opcode added to this list
// also needs its effect on kept replies in SimulateControllerWrite, or later reads keep giving the
// old answer.
bool IsSimulated(uint8_t opcode) {
  switch (opcode) {
    case 0x30:
    case 0x51:
    case 0x52:
    case 0x54:
    case 0x57:
    case 0x5E:
    case 0x60:
    case 0x62:
    case 0x63:
    case 0x81:
    case 0xC0:
    case 0xD6:
    case 0xE0:
      return true;
    default:
      return false;
  }
}

// Writes that may reach the controller under the virtual state, though only while nothing is
// staged. The caller asks IsSimulated first; the two lists share no opcode.
bool MayPassStaged(uint8_t opcode) {
  switch (opcode) {
    case 0x40:
    case 0x56:
    case 0x89:
    case 0x98:
    case 0x99:
    case 0xC2:
    case 0xD2:
    case 0xD3:
    case 0xE4:
    case 0xF1:
    case 0xF7:
      return true;
    default:
      return false;
  }
}

// Stages the write, then edits the kept replies that it would change, so that later reads answer
// as if it had been carried out. For 0x54 and 0xC0, computed fields are also written into the
// caller's own buffer.
void SimulateControllerWrite(_CACHE_STATE& state, SelkBmicBlock* block) {
  const uint8_t opcode = block->opcode;
  if (opcode == 0x51 || opcode == 0x5E) {
    // These two report success to the caller but are neither staged nor reflected in a reply.
    return;
  }
  const uint32_t number = block->blockNumber;
  const uint16_t drive = block->address;
  uint8_t* written = static_cast<uint8_t*>(block->data);
  const size_t size = written == nullptr ? 0 : block->dataLength;
  // Staged under its real key, so that the other forms of an opcode (other
  // block numbers) neither replace each other nor go to block 0.
  state.bmicWrites.live.insert_or_assign(MakeBmicKey(opcode, number, drive),
                                         _BMIC_WRITE_CACHE{Bytes(written, size), block->extraParameter});
  const ByteVector bytes(written, written + size);
  // Controller-wide writes change replies only in their plain form.
  const bool plain = number == 0 && drive == 0;

  switch (opcode) {
    case 0x30:
      // The block written by 0x30 is what 0x20 reads back, so it replaces the kept reply whole.
      if (_BMIC_READ_CACHE* reply = Cached(state, 0x20, number, drive)) reply->data = FromVector(bytes);
      break;
    case 0x52:
    case 0xE0:
      if (_BMIC_READ_CACHE* reply = Cached(state, 0x12, number, drive)) {
        ByteVector data = ToVector(reply->data);
        if (!data.empty()) data[0] = 0;
        reply->data = FromVector(data);
      }
      break;
    case 0x54: {
      _BMIC_READ_CACHE* config = Cached(state, 0x50, number, drive);
      // Without a kept configuration there are no former maps to compare with: the write stays
      // staged, and no field is computed.
      if (config == nullptr) break;
      // Has to run before the copy below is taken, so that the kept replies receive the computed
      // sizes.
      ComputeLogicalDriveBlocks(written, size);
      const ByteVector after(written, written + size);
      // Needs the former configuration, so it comes before the kept one is replaced.
      UpdateDriveRoles(state, ToVector(config->data), after);
      config->data = FromVector(after);
      if (_BMIC_READ_CACHE* identify = Cached(state, 0x10, number, drive)) {
        ByteVector data = ToVector(identify->data);
        // The 0x10 reply repeats parts of the configuration at offsets of its own. They are copied
        // from the completed block and thus agree with the new 0x50 reply.
        CopyField(data, 2, after.data(), after.size(), kBlocksOnVolume, 4);
        CopyField(data, 6, after.data(), after.size(), kParamTable, 16);
        CopyField(data, 22, after.data(), after.size(), kFaultTolerance, 1);
        CopyField(data, 94, after.data(), after.size(), kBigBlocks, 8);
        identify->data = FromVector(data);
      }
      break;
    }
    case 0x57:
      if (_BMIC_READ_CACHE* identify = Cached(state, 0x10, number, drive)) {
        ByteVector data = ToVector(identify->data);
        // The first 4 written bytes go to offset 26 and the next 64 to offset 30. A block of just
        // 4 bytes changes the first field and leaves the second alone.
        CopyField(data, 26, bytes.data(), bytes.size(), 0, 4);
        CopyField(data, 30, bytes.data(), bytes.size(), 4, 64);
        identify->data = FromVector(data);
      }
      break;
    case 0x60:
      // A write with a block number or drive address is still staged above, but finds no reply to
      // change here.
      if (_BMIC_READ_CACHE* reply = plain ? Cached(state, 0x70, 0, 0) : nullptr) {
        ByteVector data = ToVector(reply->data);
        CopyField(data, 100, bytes.data(), bytes.size(), 0, 2);
        reply->data = FromVector(data);
      }
      break;
    case 0x62:
      if (_BMIC_READ_CACHE* reply = plain ? Cached(state, 0x72, 0, 0) : nullptr) {
        ByteVector data = ToVector(reply->data);
        CopyField(data, 4, bytes.data(), bytes.size(), 0, 2);
        reply->data = FromVector(data);
      }
      break;
    case 0x63:
    case 0x81:
    case 0xD6: {
      // Pairs each write with the opcode that reads the same block back: 0x63 with 0x64, 0x81 with
      // 0x82, 0xD6 with 0xD7.
      const uint8_t read = opcode == 0x63 ? 0x64 : opcode == 0x81 ? 0x82 : 0xD7;
      if (_BMIC_READ_CACHE* reply = plain ? Cached(state, read, 0, 0) : nullptr)
        reply->data = FromVector(bytes);
      break;
    }
    case 0xC0:
      if (_BMIC_READ_CACHE* reply = plain ? Cached(state, 0xC1, 0, 0) : nullptr) {
        // Fills in the percentages in the caller's buffer. The reply is then taken from that
        // buffer, since the earlier copy in bytes lacks them.
        ComputeCachePercentages(written, size);
        reply->data = Bytes(written, size);
      }
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t CacheControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, uint32_t flags,
                            void* block, uint32_t* length, void* reserved1, uint32_t reserved2) {
  Selk::CountDeviceCall();
  // Before the cache clears, stages or simulates anything of it.
  if (WithholdsControl(code, direction, block)) return kChangeWithheld;
  // Set before the path is chosen, so that a read in this mode neither stores its reply nor merges
  // it into a kept one.
  if (KeepsNoReplies()) flags = (flags | kCacheNoStore) & ~kCacheMerge;
  if (GetSwitches().cacheModule && block != nullptr) {
    if (code == SELK_CONTROL_BMIC) {
      return CacheControlBmic(handle, direction, flags, static_cast<SelkBmicBlock*>(block), length, reserved1,
                              reserved2);
    }
    if (code == SELK_CONTROL_SCSI) {
      return CacheControlScsi(handle, direction, flags, static_cast<SelkScsiBlock*>(block), length, reserved1,
                              reserved2);
    }
  }
  // Reached when the cache module is off, the block is null, or the code is of another kind. Only
  // a BMIC or SCSI call with the plain read direction counts as changing nothing; other codes
  // announce a change even when they read.
  if ((code != SELK_CONTROL_BMIC && code != SELK_CONTROL_SCSI) || direction != SELK_DIRECTION_IN) {
    RepliesChangedEverywhere();
  }
  return Selk::TheLibrary().ControlObject(handle, code, direction, block, length, reserved1, reserved2);
}

uint32_t CacheControlBmic(SELK_HANDLE handle, uint32_t direction, uint32_t flags, SelkBmicBlock* block,
                          uint32_t* length, void* reserved1, uint32_t reserved2) {
  Selk::CountDeviceCall();
  _CACHE_STATE* state = FindState(handle);
  // Without a usable state or buffers the request goes straight to the library, and anything but a
  // read still announces the change. The null test on the block must stay ahead of the tests that
  // look into it.
  if (state == nullptr || !state->deviceCache || block == nullptr ||
      !Usable(block->data, block->dataLength) || !Usable(block->sense, block->senseLength)) {
    if (direction != SELK_DIRECTION_IN) {
      RepliesChangedEverywhere();
    }
    return SendBmic(handle, direction, block, length, reserved1, reserved2);
  }
  const BmicKey key = MakeBmicKey(block->opcode, block->blockNumber, block->address);

  if (direction == SELK_DIRECTION_IN) {
    // The buffers' sizes as the caller gave them; what the library writes
    // back into the block is not trusted beyond them.
    const uint32_t senseCapacity = block->senseLength;
    const uint32_t dataCapacity = block->dataLength;
    if ((flags & kCacheBypass) == 0) {
      LeveledMap<BmicKey, _BMIC_READ_CACHE>::Map::iterator found = state->bmicReads.live.find(key);
      // A longer kept reply may serve a shorter request: 1024 kept bytes answer a request for 512,
      // while one for 2048 goes out. The sense sizes must be equal because ServeHit copies the
      // full buffer.
      if (found != state->bmicReads.live.end() && found->second.data.Length() >= block->dataLength &&
          found->second.sense.Length() == senseCapacity &&
          found->second.extraParameter == block->extraParameter) {
        ServeHit(found->second, block, found->second.senseReturned);
        return SELK_STATUS_SUCCESS;
      }
    }
    const uint32_t status = SendBmic(handle, direction, block, length, reserved1, reserved2);
    // A failed read leaves an earlier kept reply in place.
    if (status != SELK_STATUS_SUCCESS || (flags & kCacheNoStore) != 0) {
      return status;
    }
    // The state may have been dropped by a notice handler; look it up again.
    state = FindState(handle);
    if (state == nullptr) {
      return status;
    }
    // A merge refreshes a reply that is already kept and never adds one; Touch is called in both
    // cases.
    if ((flags & kCacheMerge) != 0) {
      state->Touch();
      LeveledMap<BmicKey, _BMIC_READ_CACHE>::Map::iterator found = state->bmicReads.live.find(key);
      if (found != state->bmicReads.live.end()) {
        MergeControllerReply(block->opcode, found->second, static_cast<const uint8_t*>(block->data),
                             block->dataLength <= dataCapacity ? block->dataLength : dataCapacity);
      }
      return status;
    }
    // The whole sense buffer is kept, so that a later request with a buffer
    // of the same size matches whatever length the library returned.
    _BMIC_READ_CACHE entry;
    entry.data = Bytes(block->data, block->dataLength <= dataCapacity ? block->dataLength : dataCapacity);
    entry.sense = Bytes(block->sense, senseCapacity);
    entry.senseReturned = block->senseLength <= senseCapacity ? block->senseLength : senseCapacity;
    entry.extraParameter = block->extraParameter;
    entry.scsiStatus = block->scsiStatus;
    entry.commandStatus = block->commandStatus;
    // When the key exists, entry must come back unmoved, as try_emplace of the standard maps
    // guarantees, because it is compared and moved again below.
    const auto stored = state->bmicReads.live.try_emplace(key, std::move(entry));
    if (!stored.second) {
      // Compared before the kept reply is overwritten. A first reply for a key, or a repeat with
      // the same answer, does not call Touch.
      if (AnswersOtherwise(stored.first->second, entry)) {
        state->Touch();
      }
      stored.first->second = std::move(entry);
    }
    return status;
  }

  // Everything from here on may change the device. The notice goes out ahead of the outcome, so it
  // is also given for a write that is then refused or fails.
  RepliesChangedEverywhere();

  if (direction == SELK_DIRECTION_OUT || direction == SELK_DIRECTION_NONE) {
    // A bypassing write is neither staged nor simulated, and the handle's caches are not cleared
    // for it.
    if ((flags & kCacheBypass) != 0) {
      return SendBmic(handle, direction, block, length, reserved1, reserved2);
    }
    if (GetSwitches().virtualState) {
      if (IsSimulated(block->opcode)) {
        SimulateControllerWrite(*state, block);
        return SELK_STATUS_SUCCESS;
      }
      // Starts at 1 so that the write is let through only when the query succeeds and itself
      // reports 0.
      uint16_t staged = 1;
      if (HasStagedWrites(handle, &staged) == SELK_STATUS_SUCCESS && staged == 0 &&
          MayPassStaged(block->opcode)) {
        return SendBmic(handle, direction, block, length, reserved1, reserved2);
      }
      // Neither simulated nor allowed through: the controller is not contacted and the caller
      // learns it from this status.
      return kCacheNotPossible;
    }
  }
  // Reached by ordinary writes without the virtual state, and by any other direction regardless of
  // it. Clearing comes before sending, so a reply from before the write cannot answer a later
  // read.
  ClearHandleCaches(CacheOwner(handle), true);
  return SendBmic(handle, direction, block, length, reserved1, reserved2);
}

uint32_t CacheControlScsi(SELK_HANDLE handle, uint32_t direction, uint32_t flags, SelkScsiBlock* block,
                          uint32_t* length, void* reserved1, uint32_t reserved2) {
  Selk::CountDeviceCall();
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr || !state->deviceCache || block == nullptr ||
      !Usable(block->data, block->dataLength) || !Usable(block->sense, block->senseLength)) {
    if (direction != SELK_DIRECTION_IN) {
      RepliesChangedEverywhere();
    }
    return SendScsi(handle, direction, block, length, reserved1, reserved2);
  }
  // Directions with either of these bits set are passed on uncached. Of them, only
  // SELK_DIRECTION_CONTROLLER_IN is taken to change nothing.
  if ((direction & 0x50) != 0) {
    if (direction != SELK_DIRECTION_CONTROLLER_IN) {
      RepliesChangedEverywhere();
    }
    return SendScsi(handle, direction, block, length, reserved1, reserved2);
  }
  // Without command bytes no key can be made, so such a request is treated like a write. SCSI
  // writes are not simulated: they clear the caches and go out even under the virtual state.
  if (direction != SELK_DIRECTION_IN || block->cdb == nullptr) {
    RepliesChangedEverywhere();
    ClearHandleCaches(CacheOwner(handle), true);
    return SendScsi(handle, direction, block, length, reserved1, reserved2);
  }
  const _SCSI_KEY key = MakeScsiKey(block->cdb, block->cdbLength);
  const uint32_t senseCapacity = block->senseLength;
  const uint32_t dataCapacity = block->dataLength;
  // The same rule as for BMIC reads, without the extra parameter. kCacheMerge has no effect on
  // this path.
  if ((flags & kCacheBypass) == 0) {
    LeveledMap<_SCSI_KEY, _SCSI_READ_CACHE>::Map::iterator found = state->scsiReads.live.find(key);
    if (found != state->scsiReads.live.end() && found->second.data.Length() >= block->dataLength &&
        found->second.sense.Length() == senseCapacity) {
      ServeHit(found->second, block, found->second.senseReturned);
      return SELK_STATUS_SUCCESS;
    }
  }
  const uint32_t status = SendScsi(handle, direction, block, length, reserved1, reserved2);
  if (status != SELK_STATUS_SUCCESS || (flags & kCacheNoStore) != 0) {
    return status;
  }
  // The earlier pointer may no longer hold after the library call. If the state is gone, the
  // caller still has its reply; it is just not kept.
  state = FindState(handle);
  if (state == nullptr) {
    return status;
  }
  _SCSI_READ_CACHE entry;
  // Cut to the caller's own buffer size in case the library reports a greater length.
  entry.data = Bytes(block->data, block->dataLength <= dataCapacity ? block->dataLength : dataCapacity);
  entry.sense = Bytes(block->sense, senseCapacity);
  entry.senseReturned = block->senseLength <= senseCapacity ? block->senseLength : senseCapacity;
  entry.scsiStatus = block->scsiStatus;
  entry.commandStatus = block->commandStatus;
  const auto stored = state->scsiReads.live.try_emplace(key, std::move(entry));
  if (!stored.second) {
    // As for BMIC replies, only a changed answer calls Touch; the newer reply is kept either way.
    if (AnswersOtherwise(stored.first->second, entry)) {
      state->Touch();
    }
    stored.first->second = std::move(entry);
  }
  return status;
}
