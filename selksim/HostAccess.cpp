// A storage system's host-access state as its controllers keep it: the
// management lock (LockManagement 0xD4), the connection-name table (READ and
// WRITE SERVER NAME, 0xD7 and 0xD6) and the box name in the controller
// parameters (SET CONTROLLER PARAMETERS 0x63). Every write is one the
// controllers of the box share.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "selksim/Control.h"
#include "selksim/Layout.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint32_t kLockGranted = 1;
constexpr uint32_t kLockHeldByOther = 4;
constexpr uint32_t kLockAlreadyHeld = 8;
// Bits 8-15 of the block number: 0x24 asks for the lock, 0 gives it back.
constexpr uint32_t kLockRequest = 0x24;

constexpr size_t kTableSize = 2048;
constexpr size_t kHostAccessEntrySize = 32;
constexpr size_t kMaxEntries = (kTableSize - 2) / kHostAccessEntrySize;

bool SameIdentifier(const KnownHost& host, const uint8_t* id16) {
  return std::memcmp(host.wwn.data(), id16, 8) == 0 && std::memcmp(host.idTail.data(), id16 + 8, 8) == 0;
}

}  // namespace

LockHolder StorageSystem::LockAt(int64_t nowMs) const {
  return lock != LockHolder::kNone && nowMs - lockAskedMs >= Control::kManagementLockLeaseMs
             ? LockHolder::kNone
             : lock;
}

Completion LockManagement(Simulator& sim, StorageSystem& system, uint32_t blockNumber, Transfer& transfer) {
  const uint32_t request = (blockNumber >> 8) & 0xFF;
  if (!transfer.In() || (blockNumber & 0xFFFF00FFu) != 0x80000000u ||
      (request != kLockRequest && request != 0)) {
    char text[64];
    std::snprintf(text, sizeof text, "LockManagement with block number 0x%08X", blockNumber);
    sim.Refuse(text);
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  uint32_t code = kLockGranted;
  const LockHolder before = system.lock;
  system.lock = system.LockAt(sim.NowMs());
  if (system.lock == LockHolder::kOtherHost) {
    code = kLockHeldByOther;
  } else if (request == kLockRequest) {
    code = system.lock == LockHolder::kThisHost ? kLockAlreadyHeld : kLockGranted;
    system.lock = LockHolder::kThisHost;
    system.lockAskedMs = sim.NowMs();
  } else {
    system.lock = LockHolder::kNone;
  }
  if (system.lock != before) sim.Changed(1, system.controllers.front().objectId, false);
  std::vector<uint8_t> reply(4, 0);
  for (int i = 0; i < 4; ++i) reply[i] = uint8_t(code >> (8 * i));
  transfer.reply = std::move(reply);
  return Completion::Good();
}

// The table names the hosts that have a connection name: each named host
// takes its name, every other host loses its name and its place in the
// table, and an identifier the box did not know becomes a host that is not
// logged in.
Completion WriteServerName(Simulator& sim, StorageSystem& system, Transfer& transfer) {
  if (!transfer.Out() || transfer.data == nullptr || transfer.length < 2)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const size_t count = size_t(transfer.data[0]) | size_t(transfer.data[1]) << 8;
  if (count > kMaxEntries || 2 + count * kHostAccessEntrySize > transfer.length) {
    sim.Refuse("the connection-name table lists " + std::to_string(count) + " entries");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  std::vector<KnownHost>& hosts = system.access.hosts;
  for (KnownHost& host : hosts) {
    host.inTable = false;
    host.connectionName.clear();
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = transfer.data + 2 + kHostAccessEntrySize * i;
    const uint8_t* id = entry + 16;
    auto known = std::find_if(hosts.begin(), hosts.end(),
                              [id](const KnownHost& host) { return SameIdentifier(host, id); });
    if (known == hosts.end()) {
      KnownHost added;
      std::memcpy(added.wwn.data(), id, 8);
      std::memcpy(added.idTail.data(), id + 8, 8);
      added.loggedIn = false;
      known = hosts.insert(hosts.end(), added);
    }
    known->inTable = true;
    known->connectionName.assign(reinterpret_cast<const char*>(entry),
                                 strnlen(reinterpret_cast<const char*>(entry), 16));
  }
  sim.Changed(1, system.controllers.front().objectId, false);
  return Completion::Good();
}

Completion ReadServerName(const StorageSystem& system, Transfer& transfer) {
  std::vector<uint8_t> block(kTableSize, 0);
  size_t count = 0;
  for (const KnownHost& host : system.access.hosts) {
    if (!host.inTable || count == kMaxEntries) continue;
    uint8_t* entry = block.data() + 2 + kHostAccessEntrySize * count++;
    std::memcpy(entry, host.connectionName.data(), std::min<size_t>(host.connectionName.size(), 16));
    std::memcpy(entry + 16, host.wwn.data(), 8);
    std::memcpy(entry + 24, host.idTail.data(), 8);
  }
  block[0] = uint8_t(count);
  block[1] = uint8_t(count >> 8);
  transfer.reply = std::move(block);
  return Completion::Good();
}

// Only the hardware name is kept from the block; on a storage system it is
// the box's name, which all of its controllers report.
}  // namespace SelkSim
