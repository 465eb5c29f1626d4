/*
 * Keeps a model of storage hardware in memory and answers the Selk calls from it, under one mutex.
 * The first call that needs the model loads it from a scenario or a matching state file; Install
 * then gives the objects ids and indexes them, and Resolve turns a handle back into an object
 * through that index. A call that may change the model runs between BeginChange and EndChange,
 * which write the state file and then release the notices, or put the old model back. Time comes
 * from SimClock, and Tick finishes rebuilds whose time is up before a request looks at them.
 */
#include "selksim/Simulator.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "selksim/DriveHealth.h"
#include "selksim/Scenario.h"

#ifndef SELKSIM_SOURCE_SCENARIOS
// A build can set this directory; DefaultScenarioPath turns to it when no scenario file lies
// beside the library.
#define SELKSIM_SOURCE_SCENARIOS ""
#endif

namespace SelkSim {

namespace {

// A handle is a number in pointer form: the upper 32 bits must equal kHandleTag and the lower 32
// are the object id, so a tagged handle ending in 7 gives id 7. Any other value is refused without
// being dereferenced, and id is then left as it was.
bool IdOf(SELK_HANDLE handle, uint32_t& id) {
  uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(handle));
  if ((value & 0xFFFFFFFF00000000ull) != kHandleTag) return false;
  id = uint32_t(value);
  return true;
}

// An empty file counts as read: inserting nothing sets the fail bit on the string stream, not on
// the file stream that the return value tests.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// stat follows links, so a link to nothing counts as missing, while a directory counts as present.
bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Temporary state files are named "<target>.tmp.<pid>.<random>": nobody can
// plant a file or link under the name beforehand, and a temporary file whose
// process is gone is known to be stale.
std::string TemporaryName(const std::string& path) {
  uint8_t random[8] = {};
  // Without eight random bytes the clock's tick count fills the same space. A name that is already
  // taken is caught by the exclusive create in WriteFileAtomically, which then asks for another.
  if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
    const uint64_t fallback = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::memcpy(random, &fallback, sizeof random);
  }
  char suffix[17];
  // Each step writes two hex digits and a terminator that the next step overwrites: 8 bytes give
  // 16 digits, and the last terminator fills the 17th place.
  for (size_t i = 0; i < sizeof random; ++i) std::snprintf(suffix + 2 * i, 3, "%02x", random[i]);
  return path + ".tmp." + std::to_string(::getpid()) + "." + suffix;
}

// Removes the temporary files of the state file that processes which no
// longer run left behind (names "<target>.tmp.<pid>" and
// "<target>.tmp.<pid>.<anything>").
void RemoveStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/var/state.json" gives the directory "/var" and the prefix "state.json.tmp."; "/state.json"
  // gives "/", and a bare name gives the current directory.
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    // The digits must run to the end of the name or to a dot: "123" and "123.ab" are taken as
    // process 123, while "12x" and ".5" belong to something else and are skipped.
    const size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || (digits != std::string::npos && rest[digits] != '.')) continue;
    const long pid = std::strtol(rest.substr(0, digits).c_str(), nullptr, 10);
    // Zero and negative numbers would make kill ask about process groups instead of one process.
    // The own process may still be using its temporary file.
    if (pid <= 0 || pid == long(::getpid())) continue;
    // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone proves that it
    // is gone; EPERM means it runs under another user, so its file stays.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string full = directory + "/" + name;
    struct stat info;
    // lstat looks at the entry itself, so a link is removed and not its target. Directories and
    // special files are left alone.
    if (::lstat(full.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
      ::unlink(full.c_str());
  }
  ::closedir(dir);
}

// Writes the file whole or not at all: a temporary file created exclusively
// beside it (never through a link), flushed to disk, renamed over it, and
// the directory flushed.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error, int& code) {
  std::string temporary;
  int fd = -1;
  // Only a name clash is worth another attempt, since TemporaryName gives a fresh name each time.
  // Any other error would come back and ends the loop at once.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = TemporaryName(path);
    // The file is readable and writable by its owner alone. It lies in the target's directory, so
    // the later rename stays within one file system.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    code = errno;
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  // write may take only part of the text, so the loop goes on from the bytes already accepted; an
  // interrupted call is repeated.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing and reports no error leaves errno without meaning, so it is
      // treated as a full disk. StoreFailure turns that into a space allocation failure.
      code = n < 0 ? errno : ENOSPC;
      error = "cannot write " + temporary + ": " + std::strerror(code);
      ::close(fd);
      ::unlink(temporary.c_str());
      return false;
    }
    written += size_t(n);
  }
  // The data must reach the disk before the rename. Otherwise a crash could leave the final name
  // on a file whose contents were never stored.
  if (::fsync(fd) != 0) {
    code = errno;
    error = "cannot flush " + temporary + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  // close can still report a delayed write error. After a failure the descriptor is not closed
  // again, since its number may already belong to another file.
  if (::close(fd) != 0) {
    code = errno;
    error = "cannot flush " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename replaces the target in one step, so a reader finds either the whole old state or
  // the whole new one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    code = errno;
    error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  std::string directory = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  // A path such as "/state.json" leaves an empty directory part, which stands for the root.
  if (directory.empty()) directory = "/";
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so failing to open or flush the directory does not turn
  // the write into a failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

// Moves the file to "<path>.refused", or "<path>.refused.N" with the first N
// from 2 up that is free: earlier copies are never overwritten.
bool SetAside(const std::string& path, std::string& kept) {
  for (int number = 1; number < 10000; ++number) {
    kept = path + ".refused" + (number == 1 ? std::string() : "." + std::to_string(number));
    // RENAME_NOREPLACE tests and moves in one step, so a file that appears under the new name in
    // the meantime is not lost.
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    // EINVAL and ENOSYS mean the flag is not supported. Any other error ends the search with errno
    // intact, because LoadStartup prints it.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot refuse to replace: look first.
    struct stat info;
    if (::lstat(kept.c_str(), &info) == 0) continue;
    return ::rename(path.c_str(), kept.c_str()) == 0;
  }
  // With all the names taken, errno is set so that LoadStartup has a reason to print.
  errno = EEXIST;
  return false;
}

// What a controller answers when it cannot keep a change in the store that
// holds its configuration; the state file stands for that store.
Completion StoreFailure(int error) {
  // error is the errno value kept in m_persistError. A used-up quota and a file size limit count
  // as lack of space; the EIO that Persist sets when the model cannot be turned into text ends up
  // as a write error.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Completion::Check(kDataProtect, 0x27, 0x07);  // space allocation failed
    case EROFS:
    case EACCES:
    case EPERM:
      return Completion::Check(kDataProtect, 0x27, 0x00);  // write protected
    default:
      return Completion::Check(kMediumError, 0x0C, 0x00);  // write error
  }
}

// Puts the store failure into a request block that the target completed
// well; a request it refused keeps its answer. Requests without a
// completion (system-ROM variables) fail as calls.
// senseRoom: the sense buffer's size as the caller gave it.
template <typename Block>
uint32_t CompleteWith(void* block, uint32_t senseRoom, const Completion& failure) {
  Block& request = *static_cast<Block*>(block);
  // A non-zero SCSI status means that the target itself refused the request. That answer stands,
  // although the store failed as well.
  if (request.scsiStatus != 0) return SELK_STATUS_SUCCESS;
  request.scsiStatus = failure.scsiStatus;
  request.commandStatus = failure.commandStatus;
  // senseRoom is needed because the completed request has already overwritten senseLength with the
  // count it wrote. With 18 bytes of sense and room for 10, 10 are copied and senseLength becomes
  // 10.
  const uint32_t count =
      request.sense == nullptr ? 0 : uint32_t(std::min<size_t>(failure.sense.size(), senseRoom));
  if (count != 0) std::memcpy(request.sense, failure.sense.data(), count);
  request.senseLength = count;
  return SELK_STATUS_SUCCESS;
}

// The size of the request block's sense buffer, 0 for other blocks.
uint32_t SenseRoom(uint32_t code, const void* block, const uint32_t* length) {
  // Must run before ControlLocked, which replaces senseLength with the number of bytes written.
  // The block is read only when its length matches its type exactly.
  if (block == nullptr || length == nullptr) return 0;
  switch (code) {
    case SELK_CONTROL_BMIC:
      return *length == sizeof(SelkBmicBlock) ? static_cast<const SelkBmicBlock*>(block)->senseLength : 0;
    case SELK_CONTROL_SCSI:
      return *length == sizeof(SelkScsiBlock) ? static_cast<const SelkScsiBlock*>(block)->senseLength : 0;
    case SELK_CONTROL_PASS_THROUGH:
      return *length == sizeof(SelkPassThroughBlock)
                 ? static_cast<const SelkPassThroughBlock*>(block)->senseLength
                 : 0;
    default:
      return 0;
  }
}

// Only requests that reached their target (a call that succeeded) change
// the model, so the block is one of the three below.
uint32_t ReportStoreFailure(uint32_t code, void* block, uint32_t senseRoom, const Completion& failure) {
  switch (code) {
    case SELK_CONTROL_BMIC:
      return CompleteWith<SelkBmicBlock>(block, senseRoom, failure);
    case SELK_CONTROL_SCSI:
      return CompleteWith<SelkScsiBlock>(block, senseRoom, failure);
    case SELK_CONTROL_PASS_THROUGH:
      return CompleteWith<SelkPassThroughBlock>(block, senseRoom, failure);
    default:
      return SELK_STATUS_FAILURE;
  }
}

// A copy whose configurations are its own, shared as in the original (the
// controllers of a storage system share one).
Estate CopyEstate(const Estate& estate) {
  // This copy still shares the configurations through their pointers. Without the new ones made
  // below, changes to the live model would show up in the snapshot and could not be undone.
  Estate copy = estate;
  for (Controller& c : copy.controllers) c.config = std::make_shared<Configuration>(*c.config);
  for (StorageSystem& s : copy.storageSystems) {
    // One new configuration is made per storage system, and all its controllers are pointed at it,
    // so a change through one stays visible through the others.
    s.config = std::make_shared<Configuration>(*s.config);
    for (Controller& c : s.controllers) c.config = s.config;
  }
  return copy;
}

std::string DefaultScenarioPath() {
  Dl_info info;
  // dladdr tells which loaded file holds SelkInitStatus, so the search starts beside the library
  // and not in the directory of the running program.
  if (::dladdr(reinterpret_cast<void*>(&SelkInitStatus), &info) != 0 && info.dli_fname != nullptr) {
    std::string library = info.dli_fname;
    std::string directory =
        library.find('/') == std::string::npos ? "." : library.substr(0, library.rfind('/'));
    for (const char* candidate : {"/scenarios/default.json", "/default.json"}) {
      if (FileExists(directory + candidate)) return directory + candidate;
    }
  }
  // This last choice is not tested for existence; LoadStartup reports it by name if it cannot be
  // read.
  return std::string(SELKSIM_SOURCE_SCENARIOS) + "/default.json";
}

}  // namespace

// ---- Clock ------------------------------------------------------------------

SimClock::SimClock() { m_realOffsetMs = RealMs(); }

// The steady clock does not jump when the system's date is set, so simulated time does not either.
int64_t SimClock::RealMs() const {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// A running clock multiplies the real time since its offset by the rate: at rate 10, 500 real
// milliseconds are 5000 simulated ones. A manual clock stands still until it is advanced.
int64_t SimClock::NowMs() const {
  if (m_manual) return m_manualNowMs;
  return (RealMs() - m_realOffsetMs) * int64_t(m_rate);
}

void SimClock::SetManual(bool manual) {
  if (manual == m_manual) return;
  if (manual) {
    // Must be read while m_manual is still false, so that the clock stops at the time it had
    // reached by running.
    m_manualNowMs = NowMs();
  } else {
    // The offset is set back so that the running clock goes on from the manual time. At 6000 ms
    // and rate 10 it lies 600 real milliseconds in the past, and 600 times 10 gives 6000 again.
    m_realOffsetMs = RealMs() - m_manualNowMs / int64_t(m_rate);
  }
  m_manual = manual;
}

void SimClock::SetRate(uint32_t rate) {
  // A rate of 0 becomes 1, which keeps the divisions by the rate valid.
  rate = std::max<uint32_t>(rate, 1);
  if (rate == m_rate) return;
  // The time is taken under the old rate, and the offset is then worked out under the new one, so
  // changing the speed does not by itself move the clock forward to another time. A manual clock
  // needs no new offset until it runs again.
  const int64_t now = NowMs();
  m_rate = rate;
  if (!m_manual) m_realOffsetMs = RealMs() - now / int64_t(m_rate);
}

int64_t SimClock::RealMsUntil(int64_t ms) const {
  const int64_t left = ms - NowMs();
  // Rounded up, so that a wait does not end before its time: 1001 simulated milliseconds at rate
  // 10 take (1001 + 9) / 10 = 101 real ones, where rounding down would give 100.
  return left <= 0 ? 0 : (left + int64_t(m_rate) - 1) / int64_t(m_rate);
}

// The clock becomes manual even when ms is zero or negative; only a positive step moves it, so
// this cannot turn time back.
void SimClock::Advance(int64_t ms) {
  SetManual(true);
  if (ms > 0) m_manualNowMs += ms;
}

Completion Completion::Check(uint8_t key, uint8_t asc, uint8_t ascq) {
  Completion c;
  c.scsiStatus = 2;
  c.commandStatus = SELK_COMMAND_STATUS_CHECK_CONDITION;
  // Sense data in the fixed format of SCSI: 0x70 marks a current error, and byte 7 counts the
  // bytes that follow it, 18 - 8 = 10.
  c.sense.assign(18, 0);
  c.sense[0] = 0x70;
  c.sense[2] = key;
  c.sense[7] = 10;
  c.sense[12] = asc;
  c.sense[13] = ascq;
  return c;
}

// ---- Life cycle -------------------------------------------------------------

namespace {
void ShutdownAtExit() { Simulator::Instance().Shutdown(); }
}  // namespace

Simulator& Simulator::Instance() {
  // The object is made once, even when threads race for it, and is never deleted. A call that
  // arrives late during process exit therefore still finds a valid object, which Shutdown has
  // marked by then.
  static Simulator* const simulator = [] {
    Simulator* made = new Simulator();
    std::atexit(ShutdownAtExit);
    return made;
  }();
  return *simulator;
}

Simulator::Simulator() = default;

void Simulator::EnsureLoaded() {
  if (m_loaded) return;
  // Set before loading, so a failed start is reported once and not tried again on every call.
  // Restart, LoadText and LoadFile can still bring in a model later. The caller holds m_mutex.
  m_loaded = true;
  std::string error;
  if (!LoadStartup(&error)) std::fprintf(stderr, "selksim: %s\n", error.c_str());
}

std::string Simulator::StatePath() const {
  // A path set by SetStateFile wins over the environment, even an empty one. An empty result means
  // that no state is kept on disk.
  if (m_stateFileOverride) return *m_stateFileOverride;
  const char* path = std::getenv("SELKSIM_STATE");
  return path != nullptr ? path : "";
}

// Only the readiness and the reason change; a model that was installed earlier stays in memory.
// error may be null.
void Simulator::Unready(const std::string& why, std::string* error) {
  m_ready = false;
  m_loadError = why;
  if (error) *error = why;
}

// The scenario is read first: it names the estate, and a state file is used
// only when it was written for that scenario. A state file that cannot be
// used is moved aside (kept as "<file>.refused") and the start says so.
bool Simulator::LoadStartup(std::string* error) {
  m_startupMessage.clear();
  std::string text;
  std::string source;
  // The sources in order: the text from LoadText, the file from LoadFile, the environment
  // variable, then the default file. This lets Restart come back to whatever was loaded last.
  if (m_scenarioText) {
    text = *m_scenarioText;
    source = "(scenario text)";
  } else {
    source = m_scenarioFile ? *m_scenarioFile : "";
    if (source.empty() && std::getenv("SELKSIM_SCENARIO") != nullptr)
      source = std::getenv("SELKSIM_SCENARIO");
    if (source.empty()) source = DefaultScenarioPath();
    if (!ReadFile(source, text)) {
      Unready(source + ": cannot read the scenario file", error);
      return false;
    }
  }
  Estate scenario;
  std::string why;
  if (!ReadEstate(text, source, scenario, why)) {
    Unready(why, error);
    return false;
  }
  // An origin already named in the scenario is kept. Otherwise its source and the digest of its
  // text become the origin, which later goes with the model into the state file.
  if (scenario.origin.digest.empty()) scenario.origin = ScenarioOrigin{source, ScenarioDigest(text)};

  const std::string statePath = StatePath();
  // Leftovers are cleared before the state file is looked at, whether or not one exists.
  if (!statePath.empty()) RemoveStaleTemporaries(statePath);
  if (!statePath.empty() && FileExists(statePath)) {
    std::string stateText;
    Estate state;
    std::string refusal;
    if (!ReadFile(statePath, stateText)) {
      refusal = "cannot be read";
    } else if (!ReadEstate(stateText, statePath, state, why)) {
      // Only the digests decide; the source path just serves the message. A scenario that was
      // moved but not altered still accepts its old state.
      refusal = "cannot be used (" + why + ")";
    } else if (state.origin.digest != scenario.origin.digest) {
      refusal = "was written for another scenario (" +
                (state.origin.source.empty() ? std::string("none named") : state.origin.source) +
                ", not this " + source + ")";
    } else {
      Install(std::move(state));
      return true;
    }
    std::string kept;
    // When the move fails, errno still holds the reason from SetAside, and the message below reads
    // it.
    const bool moved = SetAside(statePath, kept);
    m_startupMessage = "the state file " + statePath + " " + refusal + "; started from the scenario " +
                       source +
                       (moved ? "; the state file was kept as " + kept
                              : "; it could not be moved aside (" + std::string(std::strerror(errno)) + ")");
    std::fprintf(stderr, "selksim: %s\n", m_startupMessage.c_str());
  }
  // A refused state file does not make the start fail. The scenario is installed instead, and the
  // message stays available through GetInfo and StartupMessage.
  Install(std::move(scenario));
  return true;
}

bool Simulator::Install(const std::string& text, const std::string& source, std::string* error) {
  Estate estate;
  std::string why;
  // The text is parsed into a separate estate, so a bad scenario marks the simulator unready
  // without overwriting the model in memory.
  if (!ReadEstate(text, source, estate, why)) {
    Unready(why, error);
    return false;
  }
  if (estate.origin.digest.empty()) estate.origin = ScenarioOrigin{source, ScenarioDigest(text)};
  Install(std::move(estate));
  return true;
}

// Puts a parsed estate in place of the present one. The order matters: the clock rate comes before
// the time stamps, and the ids come before the index that is keyed by them. The index and the
// rebuild list refer to the new estate, so they can be made only after the move.
void Simulator::Install(Estate&& estate) {
  m_estate = std::move(estate);
  m_clock.SetRate(m_estate.library.clockRate);
  // A rebuild carried over from a state file goes on from now.
  auto resume = [&](Configuration& config, uint16_t maxDrives) {
    for (auto& [number, logical] : config.logicalDrives) {
      // The start times are set to this process's clock, since a time from an earlier run has no
      // meaning on it. The remaining blocks then count down from here.
      logical.rebuildStartMs = m_clock.NowMs();
      logical.parityInitStartMs = m_clock.NowMs();
      logical.expandStartMs = m_clock.NowMs();
      logical.eraseStartMs = m_clock.NowMs();
    }
    ResumeTransformations(config, maxDrives, m_clock.NowMs());
    ResumeDriveErases(config, m_clock.NowMs());
  };
  for (Controller& c : m_estate.controllers) resume(*c.config, c.maxPhysicalDrives);
  for (StorageSystem& s : m_estate.storageSystems) {
    resume(*s.config, s.controllers.empty() ? uint16_t(128) : s.controllers.front().maxPhysicalDrives);
    s.lockAskedMs = m_clock.NowMs();
  }
  // Performance monitoring carried over counts from now.
  for (Controller& c : m_estate.controllers) c.monitoring.sinceMs = m_clock.NowMs();
  // Faults, clock steps and remote volume ids are keyed by object ids, which AssignIds is about to
  // replace, so the old entries must not stay.
  m_faults.clear();
  m_clockSteps.clear();
  m_remoteVolumeIds.clear();
  m_lastRefusal.clear();
  m_pendingNotices.clear();
  // A freshly installed model counts as stored, so installing does not by itself write a state
  // file; the first change does.
  m_dirty = false;
  AssignIds();
  RebuildIndex();
  ListRebuilds();
  m_ready = true;
  m_loadError.clear();
}

void Simulator::AssignIds() {
  // Runs once for each configuration. The controllers of a storage system share theirs, so calling
  // it per controller would give the same drives a second id.
  auto assignConfig = [&](Configuration& config) {
    for (PhysicalDrive& drive : config.drives) drive.objectId = NewObjectId();
    for (TapeDrive& tape : config.tapes) tape.objectId = NewObjectId();
    for (auto& [number, logical] : config.logicalDrives) {
      logical.objectId = NewObjectId();
      for (DiskExtent& extent : logical.host.extents) extent.objectId = NewObjectId();
    }
  };
  for (Controller& c : m_estate.controllers) {
    c.objectId = NewObjectId();
    assignConfig(*c.config);
  }
  for (StorageSystem& s : m_estate.storageSystems) {
    assignConfig(*s.config);
    for (Controller& c : s.controllers) {
      c.objectId = NewObjectId();
      for (RemotePath& path : c.paths) path.objectId = NewObjectId();
    }
  }
  for (FibreAdapter& f : m_estate.fibreAdapters) f.objectId = NewObjectId();
  for (HostBusAdapter& h : m_estate.hostBusAdapters) {
    h.objectId = NewObjectId();
    for (CsmiDevice& d : h.csmiDevices) d.objectId = NewObjectId();
  }
  for (OtherController& o : m_estate.otherControllers) {
    o.objectId = NewObjectId();
    for (OtherDrive& d : o.drives) d.objectId = NewObjectId();
  }
}

// The index holds plain pointers into m_estate. It must be rebuilt after anything that adds,
// removes or moves its objects, or after the estate is replaced, since the old pointers would then
// lead nowhere.
void Simulator::RebuildIndex() {
  ModelMayChange();
  // Root handles survive a rebuild; everything else is indexed afresh.
  for (auto it = m_index.begin(); it != m_index.end();) {
    it = it->second.kind == ObjectKind::kRoot ? std::next(it) : m_index.erase(it);
  }
  auto addConfig = [&](Configuration& config, Controller* controller, uint32_t controllerIndex) {
    for (PhysicalDrive& drive : config.drives) {
      ObjectRef ref{ObjectKind::kPhysicalDrive};
      ref.controller = controller;
      ref.config = &config;
      ref.controllerIndex = controllerIndex;
      ref.drive = &drive;
      m_index[drive.objectId] = ref;
    }
    for (TapeDrive& tape : config.tapes) {
      ObjectRef ref{ObjectKind::kTapeDrive};
      ref.controller = controller;
      ref.config = &config;
      ref.tape = &tape;
      m_index[tape.objectId] = ref;
    }
    for (auto& [number, logical] : config.logicalDrives) {
      ObjectRef ref{ObjectKind::kLogicalDrive};
      ref.controller = controller;
      ref.config = &config;
      ref.controllerIndex = controllerIndex;
      ref.logical = &logical;
      m_index[logical.objectId] = ref;
      for (DiskExtent& extent : logical.host.extents) {
        ObjectRef e{ObjectKind::kDiskExtent};
        e.extent = &extent;
        e.logical = &logical;
        m_index[extent.objectId] = e;
      }
    }
  };
  for (size_t i = 0; i < m_estate.controllers.size(); ++i) {
    Controller& c = m_estate.controllers[i];
    ObjectRef ref{ObjectKind::kController};
    ref.controller = &c;
    ref.config = c.config.get();
    ref.controllerIndex = uint32_t(i);
    m_index[c.objectId] = ref;
    addConfig(*c.config, &c, uint32_t(i));
  }
  for (StorageSystem& s : m_estate.storageSystems) {
    // The drives and logical drives of a storage system answer through its
    // first controller.
    addConfig(*s.config, &s.controllers.front(), 0);
    // The controllers of a storage system get no entry of their own. A caller reaches one through
    // a path, and each path is a separate remote device.
    for (Controller& c : s.controllers) {
      for (RemotePath& path : c.paths) {
        ObjectRef ref{ObjectKind::kRemoteDevice};
        ref.controller = &c;
        ref.config = s.config.get();
        ref.system = &s;
        ref.path = &path;
        m_index[path.objectId] = ref;
      }
    }
  }
  for (FibreAdapter& f : m_estate.fibreAdapters) {
    ObjectRef ref{ObjectKind::kFibreAdapter};
    ref.fibre = &f;
    m_index[f.objectId] = ref;
  }
  for (HostBusAdapter& h : m_estate.hostBusAdapters) {
    ObjectRef ref{ObjectKind::kHostBusAdapter};
    ref.hba = &h;
    m_index[h.objectId] = ref;
    for (CsmiDevice& d : h.csmiDevices) {
      ObjectRef device{ObjectKind::kCsmiDevice};
      device.csmi = &d;
      m_index[d.objectId] = device;
    }
  }
  for (OtherController& o : m_estate.otherControllers) {
    ObjectRef ref{ObjectKind::kOtherController};
    ref.other = &o;
    m_index[o.objectId] = ref;
    for (OtherDrive& d : o.drives) {
      ObjectRef drive{ObjectKind::kOtherDrive};
      drive.other = &o;
      drive.otherDrive = &d;
      m_index[d.objectId] = drive;
    }
  }
  // A storage system's logical drives appear as remote volumes under every
  // local controller through which the system is seen.
  for (StorageSystem& s : m_estate.storageSystems) {
    for (Controller& c : s.controllers) {
      for (RemotePath& path : c.paths) {
        // Only paths through a local controller count here. Those through fibre or host bus
        // adapters, and those whose host index lies outside the list, add no remote volumes.
        if (path.hostKind != "controller" || path.hostIndex >= m_estate.controllers.size()) continue;
        uint32_t hostId = m_estate.controllers[path.hostIndex].objectId;
        for (auto& [number, logical] : s.config->logicalDrives) {
          // The id is remembered per local controller and logical drive, so a handle stays valid
          // across index rebuilds. Two paths from the same controller give the same key and
          // therefore one volume, not two.
          auto key = std::make_pair(hostId, logical.objectId);
          auto found = m_remoteVolumeIds.find(key);
          uint32_t id =
              found != m_remoteVolumeIds.end() ? found->second : (m_remoteVolumeIds[key] = NewObjectId());
          ObjectRef ref{ObjectKind::kRemoteVolume};
          ref.controller = &s.controllers.front();
          ref.config = s.config.get();
          ref.system = &s;
          ref.logical = &logical;
          ref.hostId = hostId;
          m_index[id] = ref;
        }
      }
    }
  }
}

// On success ref points into m_index, so it holds only until the next RebuildIndex. Status answers
// have an order: an unknown handle comes first, then a removed drive, then a locked-up controller.
uint32_t Simulator::Resolve(SELK_HANDLE handle, const ObjectRef*& ref) const {
  uint32_t id = 0;
  if (handle == nullptr) return SELK_STATUS_INVALID_HANDLE;
  if (!IdOf(handle, id)) return SELK_STATUS_INVALID_HANDLE;
  auto found = m_index.find(id);
  if (found == m_index.end()) return SELK_STATUS_INVALID_HANDLE;
  ref = &found->second;
  if (ref->drive != nullptr && ref->drive->state == DriveState::kRemoved)
    return SELK_STATUS_DEVICE_NOT_RESPONDING;
  // A locked-up controller silences what lies behind it, but its own handle still resolves, so its
  // information can be read. Callers that need it to respond test LockedUp themselves.
  bool controllerLike = ref->kind == ObjectKind::kRemoteDevice ||
                        (ref->controller != nullptr && ref->kind != ObjectKind::kController);
  if (controllerLike && ref->controller->LockedUp()) return SELK_STATUS_DEVICE_NOT_RESPONDING;
  return SELK_STATUS_SUCCESS;
}

Controller* Simulator::LocalController(size_t index) {
  return index < m_estate.controllers.size() ? &m_estate.controllers[index] : nullptr;
}

// ---- Selk calls ---------------------------------------------------------------

uint32_t Simulator::InitStatus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  // Two things must hold: the scenario loaded, and it describes a library that is ready. A
  // scenario can thus play a library that fails to start.
  return m_ready && m_estate.library.ready ? SELK_STATUS_SUCCESS : SELK_STATUS_NOT_READY;
}

uint32_t Simulator::Open(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (handle == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  if (parent != nullptr) return SELK_STATUS_INVALID_PARAMETER;
  if (!m_ready) return SELK_STATUS_NOT_READY;
  // The refresh bit does not change the answer: it is removed here, and the handle remembers the
  // plain root kind.
  uint32_t root = kind & ~SELK_REFRESH_BIT;
  bool refreshable = root == SELK_ROOT_FIBRE_DEVICES || root == SELK_ROOT_HOST_CONTROLLERS ||
                     root == SELK_ROOT_HOST_BUS_ADAPTERS;
  // The root of other controllers must come without the refresh bit; the three other roots are
  // accepted with it or without.
  if (!(refreshable || (root == SELK_ROOT_OTHER_CONTROLLERS && kind == root)))
    return SELK_STATUS_NOT_SUPPORTED;
  Tick();
  EndRead();
  // Every open gets a new id, so two handles to the same root are independent and must be closed
  // separately.
  uint32_t id = NewObjectId();
  ObjectRef ref{ObjectKind::kRoot};
  ref.rootKind = root;
  m_index[id] = ref;
  *handle = HandleOf(id);
  return SELK_STATUS_SUCCESS;
}

uint32_t Simulator::Close(SELK_HANDLE handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint32_t id = 0;
  if (handle == nullptr || !IdOf(handle, id)) return SELK_STATUS_INVALID_HANDLE;
  auto found = m_index.find(id);
  if (found == m_index.end()) return SELK_STATUS_INVALID_HANDLE;
  // Only roots are created by opening, so only they are removed. Closing the handle of a model
  // object succeeds and leaves it usable, while closing a root twice gives an invalid handle the
  // second time.
  if (found->second.kind == ObjectKind::kRoot) m_index.erase(found);
  return SELK_STATUS_SUCCESS;
}

// Lists the ids of one kind of child under an object, in an order that stays the same while the
// model does. An empty list with a success status means that the kind fits but nothing is there; a
// kind that does not fit the parent sets status instead.
std::vector<uint32_t> Simulator::Children(const ObjectRef& parent, uint32_t kind, uint32_t& status) const {
  std::vector<uint32_t> ids;
  status = SELK_STATUS_SUCCESS;
  auto unsupported = [&]() {
    status = SELK_STATUS_NOT_SUPPORTED;
    return std::vector<uint32_t>{};
  };
  // A path names its host by kind and position, so the callers pass the position of the adapter or
  // controller and not its id.
  auto remoteDevicesOf = [&](const std::string& hostKind, size_t hostIndex) {
    for (const StorageSystem& s : m_estate.storageSystems) {
      for (const Controller& c : s.controllers) {
        for (const RemotePath& path : c.paths) {
          if (path.hostKind == hostKind && path.hostIndex == hostIndex) ids.push_back(path.objectId);
        }
      }
    }
  };
  auto configChildren = [&](const Configuration& config, const Controller& controller, bool local) {
    bool kinds = m_estate.library.localRemoteKinds;
    switch (kind) {
      case SELK_KIND_PHYSICAL_DRIVE:
        for (const PhysicalDrive& d : config.drives) {
          if (d.state != DriveState::kRemoved) ids.push_back(d.objectId);
        }
        return;
      case SELK_KIND_TAPE_DRIVE:
        for (const TapeDrive& t : config.tapes) ids.push_back(t.objectId);
        return;
      case SELK_KIND_LOCAL_LOGICAL_DRIVE:
      case SELK_KIND_REMOTE_LOGICAL_DRIVE:
      case SELK_KIND_LOGICAL_DRIVE:
        // The separate local and remote kinds exist only when the scenario's library offers them;
        // the general kind works either way.
        if (kind != SELK_KIND_LOGICAL_DRIVE && !kinds) {
          status = SELK_STATUS_NOT_SUPPORTED;
          return;
        }
        // The general kind passes both this test and the next, so under a local controller it
        // lists that controller's own logical drives first and the remote volumes after them.
        if (kind != SELK_KIND_REMOTE_LOGICAL_DRIVE) {
          for (const auto& [number, logical] : config.logicalDrives) ids.push_back(logical.objectId);
        }
        if (kind != SELK_KIND_LOCAL_LOGICAL_DRIVE && local) {
          // Remote volumes in a fixed order: by their ids.
          std::vector<uint32_t> remote;
          for (const auto& [key, id] : m_remoteVolumeIds) {
            // m_remoteVolumeIds keeps the ids of volumes that have since vanished. Looking them up
            // in the index leaves those out.
            auto found = m_index.find(id);
            if (key.first == controller.objectId && found != m_index.end()) remote.push_back(id);
          }
          std::sort(remote.begin(), remote.end());
          ids.insert(ids.end(), remote.begin(), remote.end());
        }
        return;
      case SELK_KIND_REMOTE_DEVICE:
        if (local) {
          for (size_t i = 0; i < m_estate.controllers.size(); ++i) {
            // The controller's position is found by comparing addresses, which works because the
            // index refers to the very elements of m_estate.controllers.
            if (&m_estate.controllers[i] == &controller) remoteDevicesOf("controller", i);
          }
        }
        return;
      default:
        status = SELK_STATUS_NOT_SUPPORTED;
        return;
    }
  };
  switch (parent.kind) {
    case ObjectKind::kRoot:
      if (parent.rootKind == SELK_ROOT_FIBRE_DEVICES && kind == SELK_KIND_HOST_DEVICE) {
        for (const FibreAdapter& f : m_estate.fibreAdapters) ids.push_back(f.objectId);
      } else if (parent.rootKind == SELK_ROOT_HOST_CONTROLLERS && kind == SELK_KIND_HOST_DEVICE) {
        for (const Controller& c : m_estate.controllers) {
          // A controller that locks up moves from this list to the one for failed controllers, so
          // it appears in exactly one of them.
          if (!c.LockedUp()) ids.push_back(c.objectId);
        }
      } else if (parent.rootKind == SELK_ROOT_HOST_CONTROLLERS && kind == SELK_KIND_FAILED_CONTROLLER) {
        for (const Controller& c : m_estate.controllers) {
          if (c.LockedUp()) ids.push_back(c.objectId);
        }
      } else if (parent.rootKind == SELK_ROOT_HOST_BUS_ADAPTERS && kind == SELK_KIND_HOST_DEVICE) {
        for (const HostBusAdapter& h : m_estate.hostBusAdapters) ids.push_back(h.objectId);
      } else if (parent.rootKind == SELK_ROOT_OTHER_CONTROLLERS && kind == SELK_KIND_OTHER_CONTROLLER) {
        for (const OtherController& o : m_estate.otherControllers) ids.push_back(o.objectId);
      } else {
        return unsupported();
      }
      return ids;
    case ObjectKind::kController:
      // Resolve lets the handle of a locked-up controller through, so listing what lies behind it
      // has to be refused here.
      if (parent.controller->LockedUp()) {
        status = SELK_STATUS_DEVICE_NOT_RESPONDING;
        return {};
      }
      configChildren(*parent.config, *parent.controller, true);
      return ids;
    case ObjectKind::kRemoteDevice:
      if (kind == SELK_KIND_REMOTE_DEVICE) return unsupported();
      configChildren(*parent.config, *parent.controller, false);
      return ids;
    case ObjectKind::kFibreAdapter:
      if (kind != SELK_KIND_REMOTE_DEVICE) return unsupported();
      for (size_t i = 0; i < m_estate.fibreAdapters.size(); ++i) {
        if (&m_estate.fibreAdapters[i] == parent.fibre) remoteDevicesOf("fibre", i);
      }
      return ids;
    case ObjectKind::kHostBusAdapter:
      if (kind == SELK_KIND_CSMI_DEVICE) {
        for (const CsmiDevice& d : parent.hba->csmiDevices) ids.push_back(d.objectId);
      } else if (kind == SELK_KIND_REMOTE_DEVICE) {
        for (size_t i = 0; i < m_estate.hostBusAdapters.size(); ++i) {
          if (&m_estate.hostBusAdapters[i] == parent.hba) remoteDevicesOf("hba", i);
        }
      } else {
        return unsupported();
      }
      return ids;
    case ObjectKind::kOtherController:
      if (kind != SELK_KIND_OTHER_DRIVE) return unsupported();
      for (const OtherDrive& d : parent.other->drives) ids.push_back(d.objectId);
      return ids;
    case ObjectKind::kLogicalDrive:
    case ObjectKind::kRemoteVolume:
      if (kind != SELK_KIND_DISK_EXTENT) return unsupported();
      // For a remote volume the list stays empty, with success: its host extents are not listed on
      // this side.
      if (parent.kind == ObjectKind::kLogicalDrive) {
        for (const DiskExtent& e : parent.logical->host.extents) ids.push_back(e.objectId);
      }
      return ids;
    default:
      return unsupported();
  }
}

uint32_t Simulator::Enum(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (child == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  const ObjectRef* ref = nullptr;
  if (uint32_t status = Resolve(parent, ref); status != SELK_STATUS_SUCCESS) return status;
  // Tick and EndRead may finish a rebuild and store it, but they do not rebuild the index, so ref
  // stays valid across both.
  Tick();
  EndRead();
  uint32_t status = SELK_STATUS_SUCCESS;
  const std::vector<uint32_t>& children = ListedChildren(parent, *ref, kind, status);
  if (status != SELK_STATUS_SUCCESS) return status;
  // Callers count index up from 0 until this answer, which is the normal end of a list and not an
  // error.
  if (index >= children.size()) return SELK_STATUS_NO_MORE_OBJECTS;
  *child = HandleOf(children[index]);
  return SELK_STATUS_SUCCESS;
}

const std::vector<uint32_t>& Simulator::ListedChildren(SELK_HANDLE handle, const ObjectRef& parent,
                                                       uint32_t kind, uint32_t& status) {
  // Enum asks for one child at a time, so the last list is kept: going through 100 children builds
  // it once, not 100 times. A different parent, kind or model version makes a new one.
  if (m_listed.version != m_modelVersion || m_listed.parent != handle || m_listed.kind != kind) {
    // The status is kept with the list, so a kind that is not supported is also answered from the
    // kept result.
    m_listed.ids = Children(parent, kind, m_listed.status);
    m_listed.parent = handle;
    m_listed.kind = kind;
    m_listed.version = m_modelVersion;
  }
  status = m_listed.status;
  return m_listed.ids;
}

uint32_t Simulator::GetInfo(SELK_HANDLE handle, uint32_t infoClass, void* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (buffer == nullptr || length == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  // Handled before Resolve, because the notice belongs to the library and comes with a null
  // handle, which Resolve refuses.
  if (infoClass == SELK_INFO_LIBRARY_NOTICE) {
    if (handle != nullptr) return SELK_STATUS_INVALID_PARAMETER;
    if (*length != sizeof(_SELK_LIBRARY_NOTICE)) return SELK_STATUS_BAD_LENGTH;
    _SELK_LIBRARY_NOTICE notice{};
    if (!m_startupMessage.empty()) {
      notice.kind = SELK_LIBRARY_NOTICE_STATE_SET_ASIDE;
      // At most one byte less than the field is copied into a record that starts as zeros, so a
      // long message is cut and still ends in a terminator.
      std::memcpy(notice.text, m_startupMessage.data(),
                  std::min(m_startupMessage.size(), sizeof notice.text - 1));
    }
    std::memcpy(buffer, &notice, sizeof notice);
    return SELK_STATUS_SUCCESS;
  }
  const ObjectRef* ref = nullptr;
  if (uint32_t status = Resolve(handle, ref); status != SELK_STATUS_SUCCESS) return status;
  uint32_t size = RecordSize(infoClass);
  // RecordSize gives 0 for a class it does not know. For the others the caller's length must match
  // exactly; a larger buffer is refused too.
  if (size == 0) return SELK_STATUS_NOT_SUPPORTED;
  if (*length != size) return SELK_STATUS_BAD_LENGTH;
  Tick();
  EndRead();
  return FillRecord(*ref, infoClass, static_cast<uint8_t*>(buffer), *length);
}

uint32_t Simulator::SetInfo(SELK_HANDLE handle, uint32_t infoClass, void* block, uint32_t* length) {
  // A unique_lock and not a lock_guard, because RemoveNotice takes the lock object itself.
  std::unique_lock<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (block == nullptr || length == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  // The two notice requests leave before BeginChange: registrations are not part of the estate, so
  // there is nothing to copy, store or undo.
  switch (infoClass) {
    case SELK_INFO_REGISTER_NOTICE:
      if (handle != nullptr) return SELK_STATUS_INVALID_PARAMETER;
      if (*length != sizeof(SelkNoticeRegistration)) return SELK_STATUS_BAD_LENGTH;
      return RegisterNotice(*static_cast<const SelkNoticeRegistration*>(block));
    case SELK_INFO_REMOVE_NOTICE:
      if (handle != nullptr) return SELK_STATUS_INVALID_PARAMETER;
      if (*length != sizeof(SelkNoticeRemoval)) return SELK_STATUS_BAD_LENGTH;
      return RemoveNotice(*static_cast<const SelkNoticeRemoval*>(block), lock);
    default:
      break;
  }
  std::optional<Snapshot> before = BeginChange();
  const uint32_t status = SetInfoLocked(handle, infoClass, block, length);
  // When the change could not be stored it has been undone, so the caller gets a failure even if
  // the request itself went well.
  return EndChange(before) ? status : SELK_STATUS_FAILURE;
}

uint32_t Simulator::SetInfoLocked(SELK_HANDLE handle, uint32_t infoClass, void*, uint32_t* length) {
  const ObjectRef* ref = nullptr;
  if (uint32_t status = Resolve(handle, ref); status != SELK_STATUS_SUCCESS) return status;
  if (infoClass == SELK_INFO_BUS_RESCAN) {
    if (ref->kind != ObjectKind::kController && ref->kind != ObjectKind::kRemoteDevice)
      return SELK_STATUS_NOT_SUPPORTED;
    if (*length != 10) return SELK_STATUS_BAD_LENGTH;
    // A rescan is only counted. It does not mark the model as changed, so it causes no write of
    // its own.
    ++m_busRescans;
    return SELK_STATUS_SUCCESS;
  }
  if (infoClass == SELK_INFO_RELEASE_VOLUME) {
    if (ref->kind != ObjectKind::kLogicalDrive) return SELK_STATUS_NOT_SUPPORTED;
    if (*length != 2) return SELK_STATUS_BAD_LENGTH;
    // Only a volume in use makes a change and a notice. Releasing it again also succeeds, without
    // either.
    if (ref->logical->host.inUse) {
      ref->logical->host.inUse = false;
      Changed(1, ref->logical->objectId, false);
    }
    return SELK_STATUS_SUCCESS;
  }
  return SELK_STATUS_NOT_SUPPORTED;
}

uint32_t Simulator::Option(uint32_t option, uint32_t* value, uint32_t set) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (value == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  if (option != SELK_OPTION_BUS_RESCAN) return SELK_STATUS_NOT_SUPPORTED;
  if (set == 0) {
    *value = m_estate.library.busRescanAllowed;
    return SELK_STATUS_SUCCESS;
  }
  if (set != 1 || *value > 1) return SELK_STATUS_INVALID_PARAMETER;
  // Setting the value it already has ends here, before the model is copied or the state file
  // written.
  if (m_estate.library.busRescanAllowed == *value) return SELK_STATUS_SUCCESS;
  std::optional<Snapshot> before = BeginChange();
  m_estate.library.busRescanAllowed = *value;
  // Set by hand because this change has no notice and so does not go through Changed; without it
  // Persist would skip the write.
  m_dirty = true;
  return EndChange(before) ? SELK_STATUS_SUCCESS : SELK_STATUS_FAILURE;
}

uint32_t Simulator::Version(char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (buffer == nullptr || size == 0 || !m_ready) return 0;
  const std::string& version = m_estate.library.version;
  // One byte is reserved for the terminator: a version "1.2.3" in a buffer of 4 comes out as
  // "1.2". A cut text still returns 1.
  size_t count = std::min<size_t>(version.size(), size - 1);
  std::memcpy(buffer, version.data(), count);
  buffer[count] = '\0';
  return 1;
}

uint32_t Simulator::SupportsRomVariables() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  return m_ready && m_estate.library.romVariablesSupported ? SELK_STATUS_SUCCESS : SELK_STATUS_NOT_SUPPORTED;
}

// Returns true when a queued fault takes the place of the command. A non-zero status then means
// that the call itself fails; with 0 the call succeeds and the completion carries the error.
bool Simulator::CheckFault(uint32_t id, uint32_t& status, Completion& completion, int32_t bmicOpcode) {
  auto found = m_faults.find(id);
  if (found == m_faults.end()) return false;
  PendingFault& fault = found->second;
  // A fault meant for one opcode ignores the others: they neither trigger it nor use up its
  // counts. A negative opcode fits whatever comes.
  if (fault.bmicOpcode >= 0 && fault.bmicOpcode != bmicOpcode) return false;
  // With passFirst 2 and remaining 1, two matching calls go through, the third gets the fault and
  // the entry disappears.
  if (fault.passFirst != 0) {
    --fault.passFirst;
    return false;
  }
  status = fault.libraryStatus;
  completion.scsiStatus = fault.scsiStatus;
  completion.commandStatus = fault.commandStatus;
  completion.sense = fault.sense;
  // QueueFault refuses a count of 0, which would wrap around here to a very large number.
  if (--fault.remaining == 0) m_faults.erase(found);
  return true;
}

void Simulator::StepClockBefore(uint32_t id, uint8_t bmicOpcode) {
  auto found = m_clockSteps.find(id);
  if (found == m_clockSteps.end() || found->second.bmicOpcode != bmicOpcode) return;
  // Matching commands are let through until the count is used up; then the step happens once and
  // is removed.
  if (found->second.passFirst != 0) {
    --found->second.passFirst;
    return;
  }
  m_clock.Advance(found->second.milliseconds);
  m_clockSteps.erase(found);
  // Rebuilds that ended within the jump are settled now, so the command that follows sees the
  // model as it is at the new time.
  Tick();
  m_noticeWake.notify_all();
}

uint32_t Simulator::Control(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                            uint32_t* length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  // Requests that read change nothing that is kept; every other one may.
  const bool reads = direction == SELK_DIRECTION_IN || direction == SELK_DIRECTION_CONTROLLER_IN;
  // A read needs no copy of the model. It can still bring a rebuild to its end through Tick, and
  // EndRead stores that.
  if (reads) {
    const uint32_t status = ControlLocked(handle, code, direction, block, length);
    EndRead();
    return status;
  }
  // Taken before the request runs, since completing it overwrites the sense length in the block.
  const uint32_t senseRoom = SenseRoom(code, block, length);
  std::optional<Snapshot> before = BeginChange();
  const uint32_t status = ControlLocked(handle, code, direction, block, length);
  // Success counts as a change even when nothing called Changed, because a command may alter kept
  // values that have no notice.
  if (status == SELK_STATUS_SUCCESS) m_dirty = true;
  if (EndChange(before)) return status;
  // The request had already failed as a call, so its own status is the more useful answer.
  // Otherwise the store failure is written into the request block as if the device had reported
  // it.
  if (status != SELK_STATUS_SUCCESS) return status;
  return ReportStoreFailure(code, block, senseRoom, StoreFailure(m_persistError));
}

uint32_t Simulator::ControlLocked(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                                  uint32_t* length) {
  if (block == nullptr || length == nullptr) return SELK_STATUS_INVALID_PARAMETER;
  // System-ROM variables belong to the machine and not to a device, so they come without a handle
  // and are settled before Resolve.
  if (code == SELK_CONTROL_ROM_VARIABLE) {
    if (handle != nullptr) return SELK_STATUS_INVALID_PARAMETER;
    if (*length != sizeof(SelkRomVariableBlock)) return SELK_STATUS_BAD_LENGTH;
    if (!m_ready || !m_estate.library.romVariablesSupported) return SELK_STATUS_NOT_SUPPORTED;
    auto& request = *static_cast<SelkRomVariableBlock*>(block);
    if (request.name == nullptr || (request.data == nullptr && request.dataLength != 0)) {
      return SELK_STATUS_INVALID_PARAMETER;
    }
    // The search stops after 257 bytes, so a name without a terminator is not read further. A
    // result of 257 means too long; 256 is still accepted.
    size_t nameLength = ::strnlen(request.name, 257);
    if (nameLength == 0 || nameLength > 256) return SELK_STATUS_INVALID_PARAMETER;
    std::string name(request.name, nameLength);
    if (direction == SELK_DIRECTION_IN) {
      auto found = m_estate.library.romVariables.find(name);
      if (found == m_estate.library.romVariables.end()) return SELK_STATUS_NOT_FOUND;
      // A value longer than the buffer is cut; a shorter one is followed by zeros. A 3-byte value
      // read into 8 bytes gives the 3 bytes and 5 zeros.
      size_t count = std::min<size_t>(found->second.size(), request.dataLength);
      if (count != 0) std::memcpy(request.data, found->second.data(), count);
      if (request.dataLength > count)
        std::memset(static_cast<uint8_t*>(request.data) + count, 0, request.dataLength - count);
      return SELK_STATUS_SUCCESS;
    }
    if (direction == SELK_DIRECTION_OUT) {
      if (request.dataLength > 65536) return SELK_STATUS_BAD_LENGTH;
      const uint8_t* bytes = static_cast<const uint8_t*>(request.data);
      // Creates the variable or replaces its whole value. A length of 0 stores an empty value and
      // does not delete the name.
      m_estate.library.romVariables[name].assign(bytes, bytes + request.dataLength);
      return SELK_STATUS_SUCCESS;
    }
    return SELK_STATUS_INVALID_PARAMETER;
  }
  const ObjectRef* resolved = nullptr;
  if (uint32_t status = Resolve(handle, resolved); status != SELK_STATUS_SUCCESS) return status;
  // A copy: a configuration write rebuilds the index under the request.
  const ObjectRef target = *resolved;
  const ObjectRef* ref = &target;
  uint32_t id = 0;
  // The id is the key under which faults and clock steps are queued. Resolve has already accepted
  // the handle, so this cannot fail.
  IdOf(handle, id);
  bool controllerHandle = ref->kind == ObjectKind::kController || ref->kind == ObjectKind::kRemoteDevice;
  if (ref->kind == ObjectKind::kController && ref->controller->LockedUp())
    return SELK_STATUS_DEVICE_NOT_RESPONDING;
  Tick();
  Transfer transfer;
  transfer.direction = direction;
  auto finishData = [&](uint8_t* data, uint32_t dataLength, Transfer& t) {
    // Data goes back only for a transfer towards the caller, and never beyond the caller's length:
    // a 512-byte reply to a request for 100 fills 100.
    size_t count = std::min<size_t>(t.reply.size(), dataLength);
    if (t.In() && data != nullptr && count != 0) std::memcpy(data, t.reply.data(), count);
  };
  auto writeSense = [](const Completion& c, void* sense, uint32_t& senseLength) {
    // senseLength is the room on the way in and the count on the way out, so a completion without
    // sense data sets it to 0.
    uint32_t count = sense == nullptr ? 0 : uint32_t(std::min<size_t>(c.sense.size(), senseLength));
    if (count != 0) std::memcpy(sense, c.sense.data(), count);
    senseLength = count;
  };
  switch (code) {
    case SELK_CONTROL_BMIC: {
      if (*length != sizeof(SelkBmicBlock)) return SELK_STATUS_BAD_LENGTH;
      if (!controllerHandle) return SELK_STATUS_NOT_SUPPORTED;
      auto& request = *static_cast<SelkBmicBlock*>(block);
      if (direction != SELK_DIRECTION_IN && direction != SELK_DIRECTION_OUT &&
          direction != SELK_DIRECTION_NONE) {
        return SELK_STATUS_INVALID_PARAMETER;
      }
      // A null buffer is fine as long as its length is 0, which is how a command without data
      // arrives.
      if (request.data == nullptr && request.dataLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      if (request.sense == nullptr && request.senseLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      Completion completion;
      uint32_t status = 0;
      // The clock step comes before the fault test, so it takes effect even when a fault then
      // replaces the command.
      StepClockBefore(id, request.opcode);
      if (!CheckFault(id, status, completion, request.opcode)) {
        transfer.data = static_cast<uint8_t*>(request.data);
        transfer.length = request.dataLength;
        completion = BmicCommand(*this, *ref, request, transfer);
        // A BMIC command may report a check condition and still return data, when its completion
        // says so. The two other request types return data only on a zero status.
        if (completion.scsiStatus == 0 || completion.replyWithCheck) {
          finishData(transfer.data, transfer.length, transfer);
        }
      } else if (status != 0) {
        // The call itself fails, so the request block is left unwritten and the caller must not
        // look for a completion in it.
        return status;
      }
      request.scsiStatus = completion.scsiStatus;
      request.commandStatus = completion.commandStatus;
      writeSense(completion, request.sense, request.senseLength);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_CONTROL_SCSI: {
      if (*length != sizeof(SelkScsiBlock)) return SELK_STATUS_BAD_LENGTH;
      auto& request = *static_cast<SelkScsiBlock*>(block);
      bool toController =
          direction == SELK_DIRECTION_CONTROLLER_IN || direction == SELK_DIRECTION_CONTROLLER_OUT;
      // The two controller directions address the controller itself and make no sense on the
      // handle of a drive or volume.
      if (toController && !controllerHandle) return SELK_STATUS_INVALID_PARAMETER;
      if (!toController && direction != SELK_DIRECTION_IN && direction != SELK_DIRECTION_OUT &&
          direction != SELK_DIRECTION_NONE) {
        return SELK_STATUS_INVALID_PARAMETER;
      }
      if (request.cdb == nullptr || request.cdbLength == 0 || request.cdbLength > 16) {
        return SELK_STATUS_INVALID_PARAMETER;
      }
      if (request.data == nullptr && request.dataLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      if (request.sense == nullptr && request.senseLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      Completion completion;
      uint32_t status = 0;
      if (!CheckFault(id, status, completion)) {
        transfer.data = static_cast<uint8_t*>(request.data);
        transfer.length = request.dataLength;
        completion = ScsiCommand(*this, *ref, request.cdb, request.cdbLength, transfer);
        if (completion.scsiStatus == 0 && ref->kind == ObjectKind::kController && request.cdb[0] == 0xC3) {
          // Works on the reply of the controller's own command, so it has to come before
          // finishData copies that reply to the caller.
          AddExternalUnits(m_estate, ref->controllerIndex, request.cdb, request.cdbLength, transfer);
        }
        if (completion.scsiStatus == 0) finishData(transfer.data, transfer.length, transfer);
      } else if (status != 0) {
        return status;
      }
      request.scsiStatus = completion.scsiStatus;
      request.commandStatus = completion.commandStatus;
      writeSense(completion, request.sense, request.senseLength);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_CONTROL_PASS_THROUGH: {
      if (*length != sizeof(SelkPassThroughBlock)) return SELK_STATUS_BAD_LENGTH;
      // Enclosure processors behind an adapter take pass-through on their own handle.
      if (!controllerHandle && ref->kind != ObjectKind::kCsmiDevice) return SELK_STATUS_NOT_SUPPORTED;
      auto& request = *static_cast<SelkPassThroughBlock*>(block);
      if (direction != SELK_DIRECTION_IN && direction != SELK_DIRECTION_OUT &&
          direction != SELK_DIRECTION_NONE) {
        return SELK_STATUS_INVALID_PARAMETER;
      }
      if (request.cdb == nullptr || request.cdbLength == 0 || request.cdbLength > 16) {
        return SELK_STATUS_INVALID_PARAMETER;
      }
      if (request.data == nullptr && request.dataLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      if (request.sense == nullptr && request.senseLength != 0) return SELK_STATUS_INVALID_PARAMETER;
      Completion completion;
      uint32_t status = 0;
      // A queued fault replaces the command completely: nothing is passed to the target and the
      // model is not touched.
      if (!CheckFault(id, status, completion)) {
        transfer.data = static_cast<uint8_t*>(request.data);
        transfer.length = request.dataLength;
        completion =
            PassThroughCommand(*this, *ref, request.lunAddress, request.cdb, request.cdbLength, transfer);
        if (completion.scsiStatus == 0) finishData(transfer.data, transfer.length, transfer);
      } else if (status != 0) {
        return status;
      }
      request.scsiStatus = completion.scsiStatus;
      request.commandStatus = completion.commandStatus;
      writeSense(completion, request.sense, request.senseLength);
      return SELK_STATUS_SUCCESS;
    }
    default:
      return SELK_STATUS_NOT_SUPPORTED;
  }
}

// ---- Changes, time and persistence ---------------------------------------------

void Simulator::Changed(uint32_t noticeKind, uint32_t objectId, bool structural) {
  ModelMayChange();
  if (structural) RebuildIndex();
  // The notice only waits here. EndChange delivers it once the change is stored, or drops it when
  // the change is undone, so listeners do not hear of a change that was taken back.
  m_pendingNotices.push_back(Notice{noticeKind, objectId});
  m_dirty = true;
}

void Simulator::DeliverNotices() {
  int64_t now = m_clock.NowMs();
  bool woke = false;
  for (const Notice& notice : m_pendingNotices) {
    for (Registration& r : m_registrations) {
      // A registration that already has a due time keeps it, along with its first object, so a
      // burst of changes gives one notice.
      if (r.kind != notice.kind || r.dueMs) continue;
      // The delay runs in simulated time: with 5 seconds, a change at 10000 ms falls due at 15000.
      r.dueMs = now + int64_t(r.delaySeconds) * 1000;
      r.objectId = notice.objectId;
      woke = true;
    }
  }
  m_pendingNotices.clear();
  if (woke) m_noticeWake.notify_all();
}

bool Simulator::Persist(std::string& error) {
  const std::string path = StatePath();
  // With no state file, or no usable model, there is nothing to store; that counts as success and
  // clears the mark.
  if (path.empty() || !m_ready) {
    m_dirty = false;
    return true;
  }
  if (!m_dirty) return true;
  std::string text;
  try {
    text = WriteEstate(m_estate, m_clock.NowMs());
  } catch (const std::exception& e) {
    error = "cannot write the state of " + path + ": " + e.what();
    // No system call failed here, so a general I/O error is entered for StoreFailure to translate.
    m_persistError = EIO;
    return false;
  }
  // m_dirty stays set on failure, so a change that is not undone is written with the next attempt.
  if (!WriteFileAtomically(path, text, error, m_persistError)) return false;
  m_dirty = false;
  return true;
}

std::optional<Simulator::Snapshot> Simulator::BeginChange() {
  ModelMayChange();
  // Without a state file Persist cannot fail, so the cost of copying the whole model is saved.
  if (!m_ready || StatePath().empty()) return std::nullopt;
  return Snapshot{CopyEstate(m_estate), m_dirty};
}

// Ends what BeginChange started. False means that the model is back at the snapshot, and pointers
// into the estate taken before the call must no longer be used.
bool Simulator::EndChange(std::optional<Snapshot>& before) {
  ModelMayChange();
  std::string error;
  if (Persist(error)) {
    DeliverNotices();
    return true;
  }
  std::fprintf(stderr, "selksim: %s; the change is undone\n", error.c_str());
  if (before) {
    m_estate = std::move(before->estate);
    m_dirty = before->dirty;
    // The index and the rebuild list still describe the discarded estate. Object ids are part of
    // the copy, so the callers' handles go on working.
    RebuildIndex();
    ListRebuilds();
  }
  m_pendingNotices.clear();
  return false;
}

void Simulator::EndRead() {
  if (m_pendingNotices.empty()) return;
  std::string error;
  // A failed write does not undo anything here: the rebuild did end, so its notices still go out,
  // and the state is written with a later change.
  if (!Persist(error)) std::fprintf(stderr, "selksim: %s\n", error.c_str());
  DeliverNotices();
}

void Simulator::Tick() {
  // Rebuilds that ended since the last look are news for the listeners.
  int64_t now = m_clock.NowMs();
  for (auto it = m_rebuilding.begin(); it != m_rebuilding.end();) {
    Configuration* config = nullptr;
    // An entry holds positions and a drive number, not pointers, so each is looked up and tested
    // again. A logical drive that was deleted or has no rebuild left simply drops off the list.
    if (it->storageSystem && it->index < m_estate.storageSystems.size()) {
      config = m_estate.storageSystems[it->index].config.get();
    } else if (!it->storageSystem && it->index < m_estate.controllers.size()) {
      config = m_estate.controllers[it->index].config.get();
    }
    LogicalDrive* rebuilding = nullptr;
    if (config != nullptr) {
      auto found = config->logicalDrives.find(it->number);
      if (found != config->logicalDrives.end() && found->second.rebuildBlocks != 0)
        rebuilding = &found->second;
    }
    if (rebuilding == nullptr) {
      it = m_rebuilding.erase(it);
      continue;
    }
    LogicalDrive& logical = *rebuilding;
    // A start time ahead of the clock counts as no progress, instead of wrapping around to a huge
    // unsigned number.
    uint64_t elapsed = now > logical.rebuildStartMs ? uint64_t(now - logical.rebuildStartMs) : 0;
    // Milliseconds times blocks per second, divided by 1000: after 2500 ms, two and a half times
    // kRebuildBlocksPerSecond are done. The rebuild ends when that reaches the blocks it had to
    // do.
    if (elapsed * kRebuildBlocksPerSecond / 1000 >= logical.rebuildBlocks) {
      // A finished rebuild leaves the drive OK on its spares.
      logical.rebuildStartMs = now;
      logical.rebuildBlocks = 0;
      // Not structural, so the index is left alone. The notice waits until the caller's EndRead or
      // EndChange.
      Changed(2, logical.objectId, false);
      it = m_rebuilding.erase(it);
      continue;
    }
    ++it;
  }
}

// Tick looks only at this list and not at every logical drive. It must therefore be made anew
// after anything that may start a rebuild, and after the estate is replaced.
void Simulator::ListRebuilds() {
  m_rebuilding.clear();
  auto list = [&](const Configuration& config, bool storageSystem, size_t index) {
    for (const auto& [number, logical] : config.logicalDrives) {
      if (logical.rebuildBlocks != 0) m_rebuilding.push_back({storageSystem, index, number});
    }
  };
  for (size_t i = 0; i < m_estate.controllers.size(); ++i) list(*m_estate.controllers[i].config, false, i);
  for (size_t i = 0; i < m_estate.storageSystems.size(); ++i)
    list(*m_estate.storageSystems[i].config, true, i);
}

// ---- Control calls --------------------------------------------------------------

bool Simulator::LoadText(const std::string& text, const std::string& source, std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loaded = true;
  // A loaded scenario starts with a standing clock, so time moves only when a caller or a queued
  // step advances it. Set before Install, which stamps the start times.
  m_clock.SetManual(true);
  // Kept so that Restart can read the same scenario again. LoadStartup prefers the text, so text
  // and file are not both kept.
  m_scenarioText = text;
  m_scenarioFile.reset();
  return Install(text, source, error);
}

bool Simulator::LoadFile(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loaded = true;
  m_clock.SetManual(true);
  std::string text;
  // On failure the remembered scenario is not replaced, so a later Restart still uses the previous
  // one.
  if (!ReadFile(path, text)) {
    m_ready = false;
    m_loadError = path + ": cannot read the scenario file";
    if (error) *error = m_loadError;
    return false;
  }
  m_scenarioText.reset();
  m_scenarioFile = path;
  return Install(text, path, error);
}

void Simulator::SetStateFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the path changes. The next stored change writes to it, while reading a state from it
  // takes a Restart.
  m_stateFileOverride = path;
}

// Plays a new start of the process: the state file is used if it fits the scenario, otherwise the
// scenario itself. The clock keeps its mode and time.
bool Simulator::Restart(std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_loaded = true;
  return LoadStartup(error);
}

void Simulator::AdvanceClock(int64_t ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock.Advance(ms);
  if (m_ready) {
    Tick();
    EndRead();
  }
  // Due times are in simulated time, so whoever waits for a notice has to be woken to compare them
  // with the new time.
  m_noticeWake.notify_all();
}

int64_t Simulator::ClockMs() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clock.NowMs();
}

bool Simulator::QueueFault(SELK_HANDLE handle, const PendingFault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint32_t id = 0;
  // The handle must be known at this moment. A second fault for the same handle replaces the first
  // and does not queue behind it.
  if (fault.remaining == 0 || !IdOf(handle, id) || !m_index.count(id)) return false;
  m_faults[id] = fault;
  return true;
}

bool Simulator::QueueClockStep(SELK_HANDLE handle, const PendingClockStep& step) {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint32_t id = 0;
  // A step must move time forwards; zero and negative values are refused. As with faults, one
  // handle holds one step.
  if (step.milliseconds <= 0 || !IdOf(handle, id) || !m_index.count(id)) return false;
  m_clockSteps[id] = step;
  return true;
}

bool Simulator::FailDrive(size_t controllerIndex, uint16_t number, uint8_t reason) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Controller* controller = LocalController(controllerIndex);
  PhysicalDrive* drive = controller ? controller->config->FindDrive(number) : nullptr;
  // Only a drive in the OK state can fail, so failing it twice does not run OnDriveLost a second
  // time.
  if (drive == nullptr || drive->state != DriveState::kOk) return false;
  // The snapshot must be taken before the first edit, or an undo would bring back a drive that is
  // half failed.
  std::optional<Snapshot> before = BeginChange();
  drive->state = DriveState::kFailed;
  drive->failureReason = reason;
  OnDriveLost(*controller->config, number, controller->maxPhysicalDrives, m_clock.NowMs());
  // Losing the drive may have started a rebuild on a spare, which Tick would miss without a new
  // list.
  ListRebuilds();
  Changed(2, drive->objectId, false);
  return EndChange(before);
}

bool Simulator::RemoveDrive(size_t controllerIndex, uint16_t number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Controller* controller = LocalController(controllerIndex);
  PhysicalDrive* drive = controller ? controller->config->FindDrive(number) : nullptr;
  if (drive == nullptr || drive->state == DriveState::kRemoved) return false;
  bool wasOk = drive->state == DriveState::kOk;
  std::optional<Snapshot> before = BeginChange();
  drive->state = DriveState::kRemoved;
  // A drive that had already failed was dealt with when it failed. Removing it now only changes
  // its state and sends the notice.
  if (wasOk) {
    OnDriveLost(*controller->config, number, controller->maxPhysicalDrives, m_clock.NowMs());
    ListRebuilds();
  }
  Changed(2, drive->objectId, false);
  return EndChange(before);
}

bool Simulator::LockUpController(size_t controllerIndex, uint16_t code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Controller* controller = LocalController(controllerIndex);
  // From here on the objects behind the controller stop responding and it is listed among the
  // failed ones. A controller that is already locked up keeps its first code.
  if (controller == nullptr || code == 0 || controller->LockedUp()) return false;
  std::optional<Snapshot> before = BeginChange();
  controller->lockupCode = code;
  Changed(2, controller->objectId, false);
  return EndChange(before);
}

bool Simulator::OtherHostLock(size_t index, bool held) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  if (!m_ready || index >= m_estate.storageSystems.size()) return false;
  StorageSystem& system = m_estate.storageSystems[index];
  const LockHolder wanted = held ? LockHolder::kOtherHost : LockHolder::kNone;
  // The holder is asked for at the present time, because a lock that was asked for earlier may
  // have changed hands since.
  const LockHolder now = system.LockAt(m_clock.NowMs());
  // The other host can take the lock only while it is free, and give it back only while it is the
  // holder.
  if (held ? now != LockHolder::kNone : now != LockHolder::kOtherHost) return false;
  std::optional<Snapshot> before = BeginChange();
  system.lock = wanted;
  system.lockAskedMs = m_clock.NowMs();
  Changed(1, system.controllers.front().objectId, false);
  return EndChange(before);
}

std::string Simulator::ModelJson() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  // The same writer as for the state file, so the text shows what would be stored now. Without a
  // usable model the result is empty.
  return m_ready ? WriteEstate(m_estate, m_clock.NowMs()) : std::string();
}

std::vector<uint8_t> Simulator::FirmwareImage() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureLoaded();
  return LegacyBiosArea(m_estate.library);
}

uint32_t Simulator::BusRescans() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The count runs on for the life of the process; neither a new scenario nor a Restart resets it.
  return m_busRescans;
}

std::string Simulator::StartupMessage() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Empty unless the last startup had to put a state file aside. It does not load anything, so it
  // is empty before the first start too.
  return m_startupMessage;
}

std::string Simulator::LastRefusal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastRefusal;
}

}  // namespace SelkSim
