/*
 * Stands between callers and the library's open, enumerate and information calls and answers
 * repeated reads from memory. Enumeration builds the data: each successful call lists the child
 * under its parent and gives a new child its cache state, and reads are then kept in that state.
 * Switching and clearing walk the same parent and child links, going down to children whose
 * setting is inherited. A growing clock stamps changes, so callers can tell whether what they
 * worked out from kept replies still holds. All of it belongs to the running engine's tables.
 */
#include "selk/CallCache.h"

#include <map>
#include <unordered_map>

#include "core/EngineState.h"
#include "selk/CacheState.h"
#include "selk/ChangingCalls.h"
#include "selk/Library.h"

namespace SelkCache {

namespace {

// One enumerated handle. Records outlive a drop of the cache (the next pass
// enumerates the same handles): a dropped record is neither found nor
// listed until its handle is enumerated again.
struct HandleRecord {
  // LiveRecord tests this, so a dropped record looks the same to callers as one that was never
  // there.
  bool live = false;
  _CACHE_STATE state;
  ChildKinds children;
};

// The children lists in handles and the counts in listedUnder describe the same links from both
// ends, so they must be changed together.
struct Tables {
  Switches switches;
  std::unordered_map<SELK_HANDLE, HandleRecord> handles;
  // For each child, the live handles that list it and how often.
  std::unordered_map<SELK_HANDLE, std::map<SELK_HANDLE, uint32_t>> listedUnder;
  // Root kinds, without the refresh bit, that were already opened with it. Presence of the key is
  // what counts; the stored value is always true.
  Common::map<unsigned long, bool> refreshedRootKinds;
  HandleList kind2Roots;
  // Source of the reply stamps. Dropping the cache does not reset it, so a stamp is not handed out
  // twice.
  uint64_t replyClock = 0;
  uint64_t everywhereChangedAt = 0;
};
const Core::EngineState::PartKind kTables;

// The running engine's call cache (core/EngineState.h).
Tables& T() { return Core::EngineState::Current().Part<Tables>(kTables); }

bool Contains(const HandleList& list, SELK_HANDLE handle) {
  for (HandleList::const_iterator it = list.Begin(); it != list.End(); ++it) {
    if (*it == handle) {
      return true;
    }
  }
  return false;
}

HandleRecord* LiveRecord(SELK_HANDLE handle) {
  std::unordered_map<SELK_HANDLE, HandleRecord>::iterator found = T().handles.find(handle);
  return found != T().handles.end() && found->second.live ? &found->second : nullptr;
}

// A missing count starts at 0. A parent that lists the same child under two kinds reaches 2.
void Listed(SELK_HANDLE parent, SELK_HANDLE child) { ++T().listedUnder[child][parent]; }

// Takes one count away for each entry in the list. With a count of 2 from two kinds, restarting
// one kind leaves 1 and the parent still lists the child. Emptied entries are erased, so the table
// does not grow with children nobody lists.
void Unlisted(SELK_HANDLE parent, const HandleList& children) {
  Tables& t = T();
  for (HandleList::const_iterator it = children.Begin(); it != children.End(); ++it) {
    std::unordered_map<SELK_HANDLE, std::map<SELK_HANDLE, uint32_t>>::iterator parents =
        t.listedUnder.find(*it);
    if (parents == t.listedUnder.end()) {
      continue;
    }
    std::map<SELK_HANDLE, uint32_t>::iterator count = parents->second.find(parent);
    if (count != parents->second.end() && --count->second == 0) {
      parents->second.erase(count);
    }
    if (parents->second.empty()) {
      t.listedUnder.erase(parents);
    }
  }
}

// The first handle (ascending) that lists the child.
SELK_HANDLE ParentOf(SELK_HANDLE child, bool& found) {
  std::unordered_map<SELK_HANDLE, std::map<SELK_HANDLE, uint32_t>>::const_iterator parents =
      T().listedUnder.find(child);
  found = parents != T().listedUnder.end() && !parents->second.empty();
  // The inner map is ordered by handle, so the choice does not depend on which parent listed the
  // child first.
  return found ? parents->second.begin()->first : nullptr;
}

// The child must be listed under its parent before this runs, or the parent is not found and the
// default applies. A parent that is found decides alone: if it has no live state the child starts
// off, yet still counts as inherited.
void CreateState(SELK_HANDLE handle) {
  Tables& t = T();
  bool cacheOn = t.switches.deviceCacheDefault;
  bool inherited = false;
  if (t.switches.inheritFromParent) {
    bool found = false;
    SELK_HANDLE parent = ParentOf(handle, found);
    if (found) {
      _CACHE_STATE* parentState = FindState(parent);
      cacheOn = parentState != nullptr && parentState->deviceCache;
      inherited = true;
    }
  }
  // Takes up a dropped record again if the handle has one, otherwise makes a new one. Either way
  // it is reset before it becomes live.
  HandleRecord& record = t.handles[handle];
  record.state.Reset(cacheOn);
  record.state.inherited = inherited;
  record.children.Clear();
  record.live = true;
}

}  // namespace

Switches& GetSwitches() { return T().switches; }

// Counts up before returning, so the first stamp is 1 and 0 stays free for "never changed".
uint64_t NextReplyStamp() { return ++T().replyClock; }

void RepliesChangedEverywhere() { T().everywhereChangedAt = NextReplyStamp(); }

// The pointer stays good while other handles are added, since the table's elements do not move.
// DropAll ends its use: it empties the record or erases it.
_CACHE_STATE* FindState(SELK_HANDLE handle) {
  HandleRecord* record = LiveRecord(handle);
  return record != nullptr ? &record->state : nullptr;
}

ChildKinds* FindChildren(SELK_HANDLE handle) {
  HandleRecord* record = LiveRecord(handle);
  return record != nullptr ? &record->children : nullptr;
}

void ClearHandleCaches(SELK_HANDLE handle, bool recursive) {
  // Done even for a handle without state: after any clear, the next open of a root with the
  // refresh bit passes the bit on again.
  T().refreshedRootKinds.Clear();
  if (_CACHE_STATE* state = FindState(handle)) {
    state->ClearLive();
  }
  if (recursive) {
    ForEachChild(handle, [](SELK_HANDLE child) {
      _CACHE_STATE* state = FindState(child);
      // A child with its own setting stops the walk, so nothing below it is cleared either.
      if (state != nullptr && state->inherited) {
        ClearHandleCaches(child, true);
      }
    });
  }
}

void SetHandleDeviceCache(SELK_HANDLE handle, bool on) {
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return;
  }
  state->Touch();
  if (!on) {
    // Not recursive, because the walk below brings each inheriting child through this same
    // function, which clears it there.
    ClearHandleCaches(handle, false);
  }
  state->deviceCache = on;
  ForEachChild(handle, [on](SELK_HANDLE child) {
    _CACHE_STATE* childState = FindState(child);
    if (childState != nullptr && childState->inherited) {
      SetHandleDeviceCache(child, on);
    }
  });
}

// Climbs from an inheriting handle to the one whose own setting it follows. If a child and its
// parent both inherit and the grandparent does not, the grandparent is returned. A handle without
// state, or without a known parent, ends the climb and is itself the answer.
SELK_HANDLE CacheOwner(SELK_HANDLE handle) {
  SELK_HANDLE current = handle;
  // A parent chain cannot loop through distinct handles more often than
  // there are states; the bound guards a malformed record of the library.
  for (size_t steps = T().handles.size(); steps > 0; --steps) {
    _CACHE_STATE* state = FindState(current);
    if (state == nullptr || !state->inherited) {
      break;
    }
    bool found = false;
    SELK_HANDLE parent = ParentOf(current, found);
    if (!found) {
      break;
    }
    current = parent;
  }
  return current;
}

void DropAll() {
  RepliesChangedEverywhere();
  Tables& t = T();
  for (std::unordered_map<SELK_HANDLE, HandleRecord>::iterator it = t.handles.begin();
       it != t.handles.end();) {
    // Not enumerated again since the last drop, so it goes for good. A handle seen before one drop
    // and not after it is emptied by that drop and erased by the next, which keeps the table from
    // growing with old handles.
    if (!it->second.live) {
      it = t.handles.erase(it);
      continue;
    }
    // Emptied now, so that a dropped pass holds no replies.
    it->second.live = false;
    it->second.state.Reset(false);
    it->second.children.Clear();
    ++it;
  }
  // The children lists were emptied above, so their counts must go with them.
  t.listedUnder.clear();
  t.kind2Roots.Clear();
  t.refreshedRootKinds.Clear();
}

}  // namespace SelkCache

using namespace SelkCache;

uint32_t CacheOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                         void* reserved2) {
  Tables& t = T();
  uint32_t passed = kind;
  // Touches root opens that carry the refresh bit; other opens reach the library with the kind as
  // given.
  if (t.switches.cacheModule && parent == nullptr && (kind & SELK_REFRESH_BIT) != 0) {
    const unsigned long plain = kind & ~SELK_REFRESH_BIT;
    if (t.refreshedRootKinds.Find(plain) != t.refreshedRootKinds.End()) {
      passed = static_cast<uint32_t>(plain);
    } else {
      t.refreshedRootKinds.Insert(Common::pair<unsigned long, bool>(plain, true));
    }
  }
  const uint32_t status = Selk::TheLibrary().OpenObject(parent, passed, handle, reserved, reserved2);
  // Compares the kind the caller asked for, not the one passed on, so a root whose refresh bit was
  // taken out above is remembered as well.
  if (t.switches.cacheModule && status == SELK_STATUS_SUCCESS && !t.switches.rescansSwitchedOff &&
      kind == (SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS) && handle != nullptr) {
    t.kind2Roots.PushBack(*handle);
  }
  return status;
}

uint32_t CacheEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                         void* reserved1, void* reserved2) {
  const uint32_t status = Selk::TheLibrary().EnumObject(parent, kind, index, child, reserved1, reserved2);
  Tables& t = T();
  if (!t.switches.cacheModule || status != SELK_STATUS_SUCCESS || child == nullptr) {
    return status;
  }
  // Happens once: the flag then holds until the module is set off, which resets it.
  if (!t.switches.rescansSwitchedOff && Contains(t.kind2Roots, parent)) {
    Selk::SetBusRescanOption(0);
    t.switches.rescansSwitchedOff = true;
  }
  // An opened root has no record unless it was also enumerated as a child. Its children are then
  // not listed, and so start with the default setting instead of an inherited one.
  if (ChildKinds* kinds = FindChildren(parent)) {
    HandleList& list = (*kinds)[kind];
    if (index == 0) {
      // Must come before the clear, since it reads the old list to take the counts back.
      Unlisted(parent, list);
      list.Clear();
    }
    list.PushBack(*child);
    Listed(parent, *child);
  }
  // Follows the listing so that CreateState can find the parent. A child that already has a live
  // state keeps it, and with it the replies kept so far.
  if (FindChildren(*child) == nullptr) {
    CreateState(*child);
  }
  return SELK_STATUS_SUCCESS;
}

uint32_t CacheGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                            uint32_t* length) {
  // Counted before the cache is looked at, so answers from memory count too.
  Selk::CountDeviceCall();
  _CACHE_STATE* state = T().switches.cacheModule ? FindState(handle) : nullptr;
  // Null arguments go on to the library, which gives the status for them.
  if (state == nullptr || !state->deviceCache || length == nullptr || buffer == nullptr) {
    return Selk::TheLibrary().GetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  // Through a signed 32-bit value, so the key is the same whether long has 32 or 64 bits: class
  // 0xFFFFFFFF becomes -1 on both.
  const long key = static_cast<int32_t>(infoClass);
  LeveledMap<long, _SELK_READ_CACHE>::Map::iterator found = state->infoReads.live.find(key);
  // The length must match exactly. With 64 bytes kept, a read of 128 goes to the library and its
  // reply replaces the kept one.
  if (found != state->infoReads.live.end() && found->second.data.Length() == *length) {
    std::memcpy(buffer, found->second.data.CStr(), *length);
    return SELK_STATUS_SUCCESS;
  }
  // Saved because the library may overwrite *length, and the buffer's real size is needed to bound
  // the copy.
  const uint32_t asked = *length;
  const uint32_t status = Selk::TheLibrary().GetObjectInfo(handle, infoClass, reserved, buffer, length);
  if (status != SELK_STATUS_SUCCESS || KeepsNoReplies()) {
    return status;
  }
  // A library that claims more than the buffer holds is not believed.
  const uint32_t kept = *length <= asked ? *length : asked;
  // Replacing a kept reply moves the handle's stamp; keeping a first one does not, since no caller
  // can have relied on it. The iterator predates the library call, so nothing in between may
  // change this map.
  if (found != state->infoReads.live.end()) {
    state->Touch();
  }
  state->infoReads.live.insert_or_assign(key, _SELK_READ_CACHE{Bytes(buffer, kept)});
  return SELK_STATUS_SUCCESS;
}

int32_t CacheSetObjectInfo(SELK_HANDLE handle, uint32_t infoType, uint32_t value, void* block,
                           uint32_t* length) {
  if (WithholdsLibraryChange("writes device information")) return static_cast<int32_t>(kChangeWithheld);
  // Moves the stamp before the write and whatever its status, so a failed write also makes callers
  // work their results out anew.
  RepliesChangedEverywhere();
  return static_cast<int32_t>(Selk::TheLibrary().SetObjectInfo(handle, infoType, value, block, length));
}

uint64_t CacheReplyEpoch(SELK_HANDLE handle) {
  Selk::CountDeviceCall();
  const _CACHE_STATE* state = FindState(handle);
  const uint64_t own = state != nullptr ? state->changedAt : 0;
  const uint64_t everywhere = T().everywhereChangedAt;
  // The later of the two changes counts. With own at 5 and everywhere at 8 the answer is 8, and a
  // later change of this handle stamped 9 makes it 9. A handle without state follows the common
  // stamp alone.
  return own > everywhere ? own : everywhere;
}

bool CacheKeepsReplies(SELK_HANDLE handle) {
  Selk::CountDeviceCall();
  if (!GetSwitches().cacheModule) {
    return false;
  }
  const _CACHE_STATE* state = FindState(handle);
  // A handle that was not enumerated since the last drop has no state, so its reads are not kept.
  return state != nullptr && state->deviceCache;
}
