// Drive health: wear of solid-state drives and controller-run erases of
// physical drives. Erases overwrite at the rate of the other background work.

#include "selksim/DriveHealth.h"

#include <algorithm>

#include "selksim/Layout.h"
#include "selksim/Model.h"
#include "selksim/Scenario.h"
#include "tables/WearLogLayout.h"

namespace SelkSim {

namespace {

using nlohmann::json;

constexpr uint8_t kOfflineErase = 128;
constexpr uint8_t kOfflineEraseComplete = 131;

// Reads one object's members; refuses unknown ones and values of the wrong kind.
class Members {
 public:
  // Keeps references to the JSON value and the caller's error, so both must outlive this reader. A
  // value that is not an object is refused here, after which Uint, Bool and Str return their
  // fallbacks without touching it.
  Members(const json& value, std::string path, HealthError& error)
      : m_value(value), m_path(std::move(path)), m_error(error) {
    if (!m_value.is_object()) Refuse(m_path, "expected an object");
  }

  bool Ok() const { return m_ok; }

  // Asking for a key also registers it as known, which Finish relies on. A value above max is
  // refused but still returned, so a caller's narrowing cast may cut it: 70000 for a 16-bit field
  // comes out as 4464. Results count only once Finish has returned true.
  uint64_t Uint(const char* key, uint64_t fallback, uint64_t max) {
    m_known.push_back(key);
    if (!m_ok || !m_value.contains(key)) return fallback;
    const json& v = m_value.at(key);
    // The JSON library keeps signed and unsigned integers apart, so a non-negative number stored
    // as signed is accepted too. Floating-point values are refused, even whole ones such as 2.0.
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) {
      Refuse(m_path + "/" + key, "expected an unsigned integer");
      return fallback;
    }
    const uint64_t value = v.get<uint64_t>();
    if (value > max) Refuse(m_path + "/" + key, "greater than " + std::to_string(max));
    return value;
  }

  bool Bool(const char* key, bool fallback) {
    m_known.push_back(key);
    if (!m_ok || !m_value.contains(key)) return fallback;
    if (!m_value.at(key).is_boolean()) {
      Refuse(m_path + "/" + key, "expected true or false");
      return fallback;
    }
    return m_value.at(key).get<bool>();
  }

  std::string Str(const char* key, const std::string& fallback) {
    m_known.push_back(key);
    if (!m_ok || !m_value.contains(key)) return fallback;
    if (!m_value.at(key).is_string()) {
      Refuse(m_path + "/" + key, "expected a string");
      return fallback;
    }
    return m_value.at(key).get<std::string>();
  }

  // The first refusal wins: later ones are dropped, so the error names the earliest problem and
  // not one that follows from it.
  void Refuse(const std::string& path, const std::string& what) {
    if (!m_ok) return;
    m_ok = false;
    m_error = HealthError{path, what};
  }

  // Call this last, after every member has been asked for. A key that was not requested before
  // this point is refused as unknown, even if the code would read it afterwards.
  bool Finish() {
    if (!m_ok) return false;
    for (const auto& item : m_value.items()) {
      if (std::find(m_known.begin(), m_known.end(), item.key()) == m_known.end()) {
        Refuse(m_path + "/" + item.key(), "unknown member");
      }
    }
    return m_ok;
  }

 private:
  const json& m_value;
  std::string m_path;
  HealthError& m_error;
  std::vector<std::string> m_known;
  bool m_ok = true;
};

// A clock that stands before the start counts as no progress instead of wrapping the unsigned
// difference. Multiplying before dividing keeps parts of a second: 1500 ms gives one and a half
// seconds' worth of blocks.
uint64_t Written(const DriveErase& erase, int64_t nowMs) {
  const uint64_t elapsedMs = nowMs > erase.startMs ? uint64_t(nowMs - erase.startMs) : 0;
  return elapsedMs * kEraseBlocksPerSecond / 1000;
}

// The stored blocksLeft is the amount at startMs and is not reduced while the erase runs; progress
// is worked out anew from the clock on each call. The comparison stops the subtraction from
// wrapping once the erase is through.
uint64_t BlocksLeft(const DriveErase& erase, int64_t nowMs) {
  const uint64_t written = Written(erase, nowMs);
  return written >= erase.blocksLeft ? 0 : erase.blocksLeft - written;
}

// The supported and valid marks share the eight bytes with the value, so a statistic that is never
// put here stays zero and reads as unsupported.
void PutStatistic(uint8_t* at, uint64_t value) {
  PutLittle(at, value | WearLog::kStatisticSupported | WearLog::kStatisticValid, 8);
}

}  // namespace

namespace {

constexpr const char* kMnp = "SENSE_MNP_STATISTICS";

// Invents plausible counters from the drive's size and wear. Set 0 gets ten times the sector and
// seek counts of set 1: a drive of 1000000 blocks shows 2500000 sectors read in set 0 and 250000
// in set 1. Fields not put here stay zero.
std::vector<uint8_t> FactoryStatistics(const PhysicalDrive& drive, uint8_t set) {
  std::vector<uint8_t> block(StructBlock::SizeOf(kMnp), 0);
  const StructBlock b(kMnp, block.data(), block.size());
  b.PutText("bSerialNumber", drive.serial, ' ');
  b.PutText("bFirmwareRevision", drive.firmware, ' ');
  b.PutText("bProductRevision", drive.model, ' ');
  // Since the last reset: a tenth of the drive's life.
  const uint64_t share = set == 0 ? 10 : 1;
  b.Put("qwSectorsRead", drive.blocks / 4 * share);
  b.Put("qwSectorsWritten", drive.blocks / 8 * share);
  b.Put("qwSeekCount", drive.blocks / 1024 * share);
  b.Put("dwSpinCycles", drive.wear.powerCycles * share / 10);
  b.Put("wSpinUpTime", 120);
  return block;
}

}  // namespace

// An empty block means the set was not built yet. The reference points into the drive, so what a
// caller writes through it persists. The counters are fixed at first use: later changes to the
// drive's wear do not reach a block already built.
std::vector<uint8_t>& RisStatistics(PhysicalDrive& drive, uint8_t set) {
  std::vector<uint8_t>& block = drive.risStatistics[set & 1];
  if (block.empty()) block = FactoryStatistics(drive, set & 1);
  return block;
}

// Does not build a missing set, since the drive is const here; a freshly built one would count no
// predictive errors, so the answer is the same. The const_cast serves only to read through
// StructBlock.
bool RisPredictsFailure(const PhysicalDrive& drive) {
  const std::vector<uint8_t>& block = drive.risStatistics[0];
  if (block.empty()) return false;
  return StructBlock(kMnp, const_cast<uint8_t*>(block.data()), block.size())
             .Get("dwPredictiveFailureErrors") != 0;
}

// The predictive mark may build the sets from the drive's identity, size and wear, so those must
// be filled in before this call. After a false return the drive may already hold one of the given
// sets.
bool ReadDriveRis(const json* value, const std::string& path, PhysicalDrive& drive, HealthError& error) {
  drive.risStatistics = {};
  if (value == nullptr) return true;
  Members m(*value, path, error);
  const bool predictive = m.Bool("predictiveFailure", false);
  const char* sets[] = {"sinceFactory", "sinceReset"};
  for (uint8_t set = 0; set < 2; ++set) {
    const std::string text = m.Str(sets[set], "");
    // An empty string counts the same as an absent member: the set stays unbuilt.
    if (text.empty()) continue;
    std::vector<uint8_t> block;
    if (!ParseHex(text, block) || block.size() != StructBlock::SizeOf(kMnp)) {
      m.Refuse(path + "/" + sets[set], "expected the hexadecimal 512-byte statistics block");
    } else {
      drive.risStatistics[set] = block;
    }
  }
  if (!m.Finish()) return false;
  // Runs after the given blocks are stored, so the mark is set in them as well; a set that was not
  // given is built first.
  if (predictive) {
    for (uint8_t set = 0; set < 2; ++set) {
      std::vector<uint8_t>& block = RisStatistics(drive, set);
      StructBlock(kMnp, block.data(), block.size()).Put("dwPredictiveFailureErrors", 1);
    }
  }
  return true;
}

// The predictive mark is not written as a member of its own, because it already sits inside the
// blocks. Sets nobody has used are left out and get built again on demand.
void WriteDriveRis(const PhysicalDrive& drive, json& out) {
  json member = json::object();
  const char* sets[] = {"sinceFactory", "sinceReset"};
  for (uint8_t set = 0; set < 2; ++set) {
    const std::vector<uint8_t>& block = drive.risStatistics[set];
    if (!block.empty()) member[sets[set]] = HexText(block.data(), block.size());
  }
  if (!member.empty()) out["ris"] = member;
}

// The defaults are in place before the null check, and each field then serves as its own fallback,
// so an absent member keeps its default.
bool ReadDriveWear(const json* value, const std::string& path, bool solidState, DriveWear& wear,
                   HealthError& error) {
  wear = DriveWear{};
  wear.percentUsed = solidState ? 2 : 0;
  if (value == nullptr) return true;
  Members m(*value, path, error);
  wear.percentUsed = uint16_t(m.Uint("percentUsed", wear.percentUsed, 0xFFFF));
  wear.powerOnHours = uint32_t(m.Uint("powerOnHours", wear.powerOnHours, 0xFFFFFFFFu));
  wear.powerCycles = uint32_t(m.Uint("powerCycles", wear.powerCycles, 0xFFFFFFFFu));
  wear.logFull = m.Bool("logFull", false);
  wear.smartTrip = m.Bool("smartTrip", false);
  return m.Finish();
}

// A null value means no erase, while an empty object means a running erase of the whole drive. The
// start time is not read: ResumeDriveErases has to set it before progress is computed.
bool ReadDriveErase(const json* value, const std::string& path, uint64_t driveBlocks, DriveErase& erase,
                    HealthError& error) {
  erase = DriveErase{};
  if (value == nullptr) return true;
  Members m(*value, path, error);
  const std::string state = m.Str("state", "erasing");
  erase.asked = true;
  if (state == "queued") {
    erase.queued = true;
  } else if (state == "failed") {
    // Outcomes 4 and 5 are also the state codes that PhysicalDriveEraseWord returns unchanged.
    erase.outcome = 4;
  } else if (state == "aborted") {
    erase.outcome = 5;
  } else if (state != "erasing") {
    m.Refuse(path + "/state", "expected \"queued\", \"erasing\", \"failed\" or \"aborted\"");
  }
  // Files count patterns from 1 to 4, the drive stores 0 to 3: a 3 in the file becomes 2. Uint
  // checks only the upper limit, so zero is refused separately, and the guard below keeps it from
  // wrapping to 255.
  erase.pattern = uint8_t(m.Uint("pattern", 2, 4));
  if (m.Ok() && erase.pattern == 0) m.Refuse(path + "/pattern", "expected 1 to 4");
  erase.pattern = uint8_t(erase.pattern == 0 ? 0 : erase.pattern - 1);
  erase.blocksLeft = m.Uint("blocksLeft", driveBlocks, driveBlocks);
  return m.Finish();
}

void WriteDriveWear(const DriveWear& wear, bool solidState, json& out) {
  // These defaults must match the ones ReadDriveWear sets, because a member equal to its default
  // is omitted and comes back as whatever the reader assumes.
  const DriveWear defaults{solidState ? uint16_t(2) : uint16_t(0)};
  json member = json::object();
  if (wear.percentUsed != defaults.percentUsed) member["percentUsed"] = wear.percentUsed;
  if (wear.powerOnHours != defaults.powerOnHours) member["powerOnHours"] = wear.powerOnHours;
  if (wear.powerCycles != defaults.powerCycles) member["powerCycles"] = wear.powerCycles;
  if (wear.logFull) member["logFull"] = true;
  if (wear.smartTrip) member["smartTrip"] = true;
  if (!member.empty()) out["wear"] = member;
}

void WriteDriveErase(const PhysicalDrive& drive, int64_t nowMs, json& out) {
  const DriveErase& erase = drive.erase;
  if (!erase.asked) return;
  const char* state = erase.queued         ? "queued"
                      : erase.outcome == 4 ? "failed"
                      : erase.outcome == 5 ? "aborted"
                                           : "erasing";
  // Queued and ended erases make no progress, so their stored count stands. A running one is
  // written with what is left now, since the start time is not saved. One that has finished is
  // written as erasing with 0 blocks left, which reads back as completed.
  const uint64_t left = erase.queued || erase.outcome != 0 ? erase.blocksLeft : BlocksLeft(erase, nowMs);
  out["erase"] = {{"state", state}, {"pattern", erase.pattern + 1}, {"blocksLeft", left}};
}

// Meant for right after loading: on an erase already under way it would discard the progress made
// since its start, as blocksLeft is not adjusted.
void ResumeDriveErases(Configuration& config, int64_t nowMs) {
  for (PhysicalDrive& drive : config.drives) drive.erase.startMs = nowMs;
}

// An outcome takes precedence over the queued mark and is returned without pattern bits. For a
// running erase with stored pattern 1, 1000 blocks in all and 250 left, the percent is 75, so the
// word is the running code with 0x20 and 0x4B00 added.
uint16_t PhysicalDriveEraseWord(const PhysicalDrive& drive, int64_t nowMs) {
  const DriveErase& erase = drive.erase;
  if (!erase.asked) return 0;
  const uint16_t pattern = uint16_t((erase.pattern & 0x07) << 5);
  if (erase.outcome != 0) return erase.outcome;
  if (erase.queued) return uint16_t(kEraseQueued | pattern);
  const uint64_t left = BlocksLeft(erase, nowMs);
  if (left == 0) return kEraseCompleted;
  // The larger of the two keeps total - left from wrapping and, as left is not zero here, the
  // divisor above zero. Measuring against the whole drive lets a resumed erase keep its
  // percentage: 400 of 1000 blocks left goes on from 60.
  const uint64_t total = std::max(drive.blocks, erase.blocksLeft);
  const uint16_t percent = uint16_t((total - left) * 100 / total);
  return uint16_t(kEraseRunning | pattern | (percent & 0x7F) << 8);
}

uint8_t EraseFailureReason(const PhysicalDrive& drive, int64_t nowMs) {
  const uint16_t state = PhysicalDriveEraseWord(drive, nowMs) & 0x07;
  if (state == 0) return 0;
  // Failed and aborted erases land in the second case together with completed ones.
  return state == kEraseQueued || state == kEraseRunning ? kOfflineErase : kOfflineEraseComplete;
}

// The reply's header must be filled in first, because the offset is taken from its first four
// bytes; zero there means no area for these words. With an offset of 512, drive 3 has its word at
// byte 518. Words of removed or absent drives keep what the reply already held.
void PutPhysicalDriveEraseWords(const Configuration& config, const Controller& controller, int64_t nowMs,
                                std::vector<uint8_t>& reply) {
  if (controller.maxPhysicalDrives <= 128 || reply.size() < 4) return;
  const uint64_t at = GetLittle(reply.data(), 4);
  if (at == 0) return;
  for (const PhysicalDrive& drive : config.drives) {
    if (drive.state == DriveState::kRemoved || drive.number >= controller.maxPhysicalDrives) continue;
    const uint64_t place = at + 2 * uint64_t(drive.number);
    if (place + 2 > reply.size()) continue;
    PutLittle(reply.data() + place, PhysicalDriveEraseWord(drive, nowMs), 2);
  }
}

uint16_t IdentifyPowerOnHours(const DriveWear& wear) {
  return wear.logFull || wear.powerOnHours >= 0xFFFF ? 0xFFFF : uint16_t(wear.powerOnHours);
}

// A page of 16 bytes or more keeps its size and all bytes not set here. Percent used may exceed
// 100 but is capped at 255 to fit its byte, while the remaining share stops at 0: 130 used gives 0
// remaining.
void FillWearPage(const DriveWear& wear, std::vector<uint8_t>& page) {
  if (page.size() < 16) page.resize(16, 0);
  const uint16_t used = std::min<uint16_t>(wear.percentUsed, 0xFF);
  page[WearLog::kWearPercentUsed] = uint8_t(used);
  page[WearLog::kWearPercentRemaining] = uint8_t(used >= 100 ? 0 : 100 - used);
  page[WearLog::kWearFlags] = wear.logFull ? WearLog::kWearFlagLogFull : 0;
  PutBig(page.data() + WearLog::kWearPowerOnHours, wear.powerOnHours, 4);
  PutBig(page.data() + WearLog::kWearPowerCycles, wear.powerCycles, 4);
}

void FillExceptionParameter(const DriveWear& wear, uint8_t* parameter8) {
  // Parameter code 0, control 0x03, length 4, then ASC, ASCQ, temperature
  // and trip temperature; offsets of the ASC are from the reply's start.
  const uint8_t health[8] = {0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 38, 65};
  std::copy(health, health + 8, parameter8);
  // The pointer starts at byte 4 of the reply, hence the 4 taken off. Without a trip the
  // additional sense code stays 0.
  if (wear.smartTrip) parameter8[WearLog::kExceptionAsc - 4] = WearLog::kAscFailurePrediction;
}

void FillDeviceStatistics(const DriveWear& wear, bool solidState, std::vector<uint8_t>& log) {
  // Whatever the log held is discarded. Page n starts at n * 512, and the bytes not set below must
  // be zero, as that marks a statistic as unsupported.
  log.assign(size_t(WearLog::kDeviceStatisticsPages) * 512, 0);
  log[0] = 0x01;  // page 0: the supported pages
  // The number of page entries that follow: 0, 1 and 7.
  log[8] = 3;
  log[9] = 0x00;
  log[10] = 0x01;
  log[11] = 0x07;
  uint8_t* general = log.data() + 512;
  general[0] = 0x01;
  general[2] = 0x01;
  PutStatistic(log.data() + WearLog::kPowerCyclesStatistic, wear.powerCycles);
  PutStatistic(log.data() + WearLog::kPowerOnHoursStatistic, wear.powerOnHours);
  uint8_t* solid = log.data() + 7 * 512;
  solid[0] = 0x01;
  solid[2] = 0x07;
  // A rotating drive still lists page 7 and gets its header; only the statistic itself is left
  // out.
  if (solidState)
    PutStatistic(log.data() + WearLog::kPercentUsedStatistic, std::min<uint16_t>(wear.percentUsed, 0xFF));
}

}  // namespace SelkSim
