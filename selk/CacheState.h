#pragma once

// The call cache's process-wide state: switches, per-handle cache states and
// the record of which handle was enumerated under which. Shared by the cache
// wrappers, the control entry, transactions and the switch interfaces; no
// other code includes it. Unguarded: the cache is entered by one thread at a
// time (the engine lock serialises callers).

#include <cstdint>
#include <cstring>
#include <list>
#include <map>

#include "common/List.h"
#include "common/Map.h"
#include "common/String.h"
#include "tables/Selk.h"

namespace SelkCache {

// Opcode in bits 0-7, block number in bits 8-39, drive number in bits 40-55.
typedef unsigned long long BmicKey;

inline BmicKey MakeBmicKey(uint8_t opcode, uint32_t blockNumber, uint16_t drive) {
  return static_cast<BmicKey>(opcode) | (static_cast<BmicKey>(blockNumber) << 8) |
         (static_cast<BmicKey>(drive) << 40);
}
inline uint8_t KeyOpcode(BmicKey key) { return static_cast<uint8_t>(key & 0xFF); }
inline uint32_t KeyBlock(BmicKey key) { return static_cast<uint32_t>((key >> 8) & 0xFFFFFFFFull); }
inline uint16_t KeyDrive(BmicKey key) { return static_cast<uint16_t>((key >> 40) & 0xFFFF); }

// A byte string of its own (never sharing storage with the source), so that
// saved levels are untouched by later changes of live entries.
inline Common::string DeepCopy(const Common::string& bytes) {
  return Common::string(bytes.CStr(), bytes.Length());
}
inline Common::string Bytes(const void* data, size_t length) {
  return length == 0 || data == nullptr ? Common::string("", static_cast<size_t>(0))
                                        : Common::string(static_cast<const char*>(data), length);
}

struct _SELK_READ_CACHE {
  Common::string data;
  _SELK_READ_CACHE Deep() const { return {DeepCopy(data)}; }
};
struct _SELK_WRITE_CACHE {
  Common::string data;
  _SELK_WRITE_CACHE Deep() const { return {DeepCopy(data)}; }
};
// sense holds the whole sense buffer of the read (its size is the match
// rule); senseReturned is the length the library reported.
struct _BMIC_READ_CACHE {
  Common::string data;
  Common::string sense;
  uint32_t extraParameter = 0;
  uint8_t scsiStatus = 0;
  uint16_t commandStatus = 0;
  uint32_t senseReturned = 0;
  _BMIC_READ_CACHE Deep() const {
    return {DeepCopy(data), DeepCopy(sense), extraParameter, scsiStatus, commandStatus, senseReturned};
  }
};
struct _BMIC_WRITE_CACHE {
  Common::string data;
  uint32_t extraParameter = 0;
  _BMIC_WRITE_CACHE Deep() const { return {DeepCopy(data), extraParameter}; }
};
struct _SCSI_KEY {
  uint8_t bytes[16] = {};
  bool operator<(const _SCSI_KEY& other) const { return std::memcmp(bytes, other.bytes, 16) < 0; }
  bool operator==(const _SCSI_KEY& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
};
struct _SCSI_READ_CACHE {
  Common::string data;
  Common::string sense;
  uint8_t scsiStatus = 0;
  uint16_t commandStatus = 0;
  uint32_t senseReturned = 0;
  _SCSI_READ_CACHE Deep() const {
    return {DeepCopy(data), DeepCopy(sense), scsiStatus, commandStatus, senseReturned};
  }
};

// The first bytes of the CDB (at most 16) with the allocation length
// cleared, so that reads differing only in length share one entry.
inline _SCSI_KEY MakeScsiKey(const uint8_t* cdb, uint8_t length) {
  _SCSI_KEY key;
  const size_t count = length < 16 ? length : 16;
  std::memcpy(key.bytes, cdb, count);
  size_t first = 0, last = 0;
  switch (length) {
    case 6:
      first = 4;
      last = 4;
      break;
    case 10:
      first = 7;
      last = 8;
      break;
    case 12:
      first = 6;
      last = 9;
      break;
    case 16:
      first = 10;
      last = 13;
      break;
    default:
      return key;
  }
  for (size_t i = first; i <= last; ++i) key.bytes[i] = 0;
  return key;
}
struct _SCSI_WRITE_CACHE {
  Common::string data;
  Common::string sense;
  _SCSI_WRITE_CACHE Deep() const { return {DeepCopy(data), DeepCopy(sense)}; }
};

// The reply clock (CallCache.h, CacheReplyEpoch): a new, larger stamp at
// each call.
uint64_t NextReplyStamp();
// Stamps a change that may reach every handle's replies: a write, a drop, a
// transaction level, a switch.
void RepliesChangedEverywhere();

// A live map and its saved levels, newest first. Keys in ascending order
// (staged writes are sent in that order); a controller's handle holds an entry
// per drive, so lookups must not walk them.
template <class K, class V>
struct LeveledMap {
  typedef std::map<K, V> Map;
  Map live;
  std::list<Map> saved;

  static void CopyDeep(const Map& from, Map& to) {
    to.clear();
    for (typename Map::const_iterator it = from.begin(); it != from.end(); ++it) {
      to.emplace(it->first, it->second.Deep());
    }
  }
  void Push() {
    saved.emplace_front();
    CopyDeep(live, saved.front());
  }
  void Pop() {
    CopyDeep(saved.front(), live);
    saved.pop_front();
  }
  void ClearAll() {
    live.clear();
    saved.clear();
  }
};

struct _CACHE_STATE {
  bool deviceCache = false;
  bool inherited = false;
  // The reply clock's stamp of the last change of this handle's kept replies.
  uint64_t changedAt = 0;
  LeveledMap<long, _SELK_READ_CACHE> infoReads;
  LeveledMap<long, _SELK_WRITE_CACHE> infoWrites;
  LeveledMap<BmicKey, _BMIC_READ_CACHE> bmicReads;
  LeveledMap<BmicKey, _BMIC_WRITE_CACHE> bmicWrites;
  LeveledMap<_SCSI_KEY, _SCSI_READ_CACHE> scsiReads;
  LeveledMap<_SCSI_KEY, _SCSI_WRITE_CACHE> scsiWrites;

  void Touch() { changedAt = NextReplyStamp(); }
  void ClearLive() {
    Touch();
    infoReads.live.clear();
    infoWrites.live.clear();
    bmicReads.live.clear();
    bmicWrites.live.clear();
    scsiReads.live.clear();
    scsiWrites.live.clear();
  }
  // Back to the state of a newly enumerated handle.
  void Reset(bool cacheOn) {
    Touch();
    deviceCache = cacheOn;
    inherited = false;
    infoReads.ClearAll();
    infoWrites.ClearAll();
    bmicReads.ClearAll();
    bmicWrites.ClearAll();
    scsiReads.ClearAll();
    scsiWrites.ClearAll();
  }
  bool HasEntries() const {
    return !infoReads.live.empty() || !infoWrites.live.empty() || !bmicReads.live.empty() ||
           !bmicWrites.live.empty() || !scsiReads.live.empty() || !scsiWrites.live.empty();
  }
  size_t Depth() const { return bmicReads.saved.size(); }
};

struct Switches {
  bool cacheModule = false;
  bool virtualState = false;
  bool deviceCacheDefault = false;
  bool inheritFromParent = false;
  bool rescansSwitchedOff = false;
};

typedef Common::list<SELK_HANDLE> HandleList;
typedef Common::map<unsigned long, HandleList> ChildKinds;

Switches& GetSwitches();
// The state of an enumerated handle; null for roots and unknown handles.
_CACHE_STATE* FindState(SELK_HANDLE handle);
// Child lists of a handle; null when it has none.
ChildKinds* FindChildren(SELK_HANDLE handle);

// Empties the refreshed root kinds and the handle's live maps; recursive
// also clears its children marked inherited, depth first.
void ClearHandleCaches(SELK_HANDLE handle, bool recursive);
// Sets the handle's device cache (off clears first) and follows with every
// child marked inherited. Does not touch the handle's own inherited flag.
void SetHandleDeviceCache(SELK_HANDLE handle, bool on);
// The handle a clear of this handle's caches starts from.
SELK_HANDLE CacheOwner(SELK_HANDLE handle);
// Drops every state, child list, kind-2 root and refreshed root kind. The
// handles' records are kept for their next enumeration (emptied, not
// rebuilt); records of handles not enumerated since the drop before are
// freed.
void DropAll();

// Visits the handle's children, kinds ascending, each list in order.
template <class Visit>
void ForEachChild(SELK_HANDLE handle, Visit visit) {
  ChildKinds* kinds = FindChildren(handle);
  if (kinds == nullptr) {
    return;
  }
  // Copy: a visit may not change the lists, but be safe against it.
  const ChildKinds copy = *kinds;
  for (ChildKinds::const_iterator kind = copy.Begin(); kind != copy.End(); ++kind) {
    for (HandleList::const_iterator child = kind->second.Begin(); child != kind->second.End(); ++child) {
      visit(*child);
    }
  }
}

}  // namespace SelkCache
