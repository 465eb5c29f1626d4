/*
 * Keeps snapshots of a handle's six maps as a stack of levels, and sends staged controller writes
 * to the library. Begin and rollback check the named handle first and then walk down its
 * enumerated children by the same kind of recursion. Commit works on the live write map of one
 * handle, clears caches afterwards and then edits the saved levels, so that a later rollback
 * agrees with what was sent. The calls that change something ask for permission and move the reply
 * stamp before they look the handle up.
 */
#include "selk/CacheTransactions.h"

#include <cstring>
#include <vector>

#include "selk/CacheControl.h"
#include "selk/CacheState.h"
#include "selk/ChangingCalls.h"
#include "selk/Library.h"

using namespace SelkCache;

namespace {

// A handle with its device cache off gets no level, but the walk still goes on to its children.
// The six maps are pushed together so that their levels stay in step.
void PushLevels(SELK_HANDLE handle) {
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return;
  }
  if (state->deviceCache) {
    state->infoReads.Push();
    state->infoWrites.Push();
    state->bmicReads.Push();
    state->bmicWrites.Push();
    state->scsiReads.Push();
    state->scsiWrites.Push();
  }
  ForEachChild(handle, PushLevels);
}

// Goes by the saved levels, not by the device cache switch. Each descendant that has a level loses
// its newest one, whichever begin took it: after a begin on a parent and another on its child the
// child is at depth 2, and one rollback of the parent leaves the child at 1 and the parent at 0.
void RestoreLevels(SELK_HANDLE handle) {
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return;
  }
  if (state->Depth() > 0) {
    state->infoReads.Pop();
    state->infoWrites.Pop();
    state->bmicReads.Pop();
    state->bmicWrites.Pop();
    state->scsiReads.Pop();
    state->scsiWrites.Pop();
  }
  ForEachChild(handle, RestoreLevels);
}

}  // namespace

uint32_t BeginCacheTransaction(SELK_HANDLE handle) {
  if (WithholdsLibraryChange("begins a call cache transaction")) return kChangeWithheld;
  RepliesChangedEverywhere();
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  // The named handle decides for the whole walk: with its cache off nothing is pushed, even if
  // children have theirs on.
  if (!state->deviceCache) {
    return kCacheDeviceCacheOff;
  }
  PushLevels(handle);
  return SELK_STATUS_SUCCESS;
}

uint32_t RollbackCacheTransaction(SELK_HANDLE handle) {
  if (WithholdsLibraryChange("rolls a call cache transaction back")) return kChangeWithheld;
  RepliesChangedEverywhere();
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  if (state->Depth() == 0) {
    return kCacheDeviceCacheOff;
  }
  RestoreLevels(handle);
  return SELK_STATUS_SUCCESS;
}

uint32_t GetCacheTransactionDepth(SELK_HANDLE handle, uint32_t* depth) {
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  // With a null depth the call just tells whether the handle has a cache state.
  if (depth != nullptr) {
    *depth = static_cast<uint32_t>(state->Depth());
  }
  return SELK_STATUS_SUCCESS;
}

uint32_t HasStagedWrites(SELK_HANDLE handle, uint16_t* staged) {
  if (staged == nullptr) {
    return kCacheNullArgument;
  }
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  if (!GetSwitches().virtualState) {
    return kCacheNotPossible;
  }
  *staged =
      !state->infoWrites.live.empty() || !state->bmicWrites.live.empty() || !state->scsiWrites.live.empty()
          ? 1
          : 0;
  return SELK_STATUS_SUCCESS;
}

uint32_t CommitVirtualState(SELK_HANDLE handle) {
  if (WithholdsLibraryChange("commits the virtual state")) return kChangeWithheld;
  RepliesChangedEverywhere();
  _CACHE_STATE* state = FindState(handle);
  if (state == nullptr) {
    return kCacheNoState;
  }
  // Sending may run library code that re-enters nothing of the cache, but
  // the writes are copied first so the walk never depends on the live map.
  const LeveledMap<BmicKey, _BMIC_WRITE_CACHE>::Map writes = state->bmicWrites.live;
  // Keys of the writes the library accepted; these alone are taken out of the saved levels below.
  Common::list<BmicKey> sent;
  uint32_t status = SELK_STATUS_SUCCESS;
  for (LeveledMap<BmicKey, _BMIC_WRITE_CACHE>::Map::const_iterator it = writes.begin();
       it != writes.end() && status == SELK_STATUS_SUCCESS; ++it) {
    // The library receives a pointer it may write through: give it a copy.
    const Common::string& staged = it->second.data;
    std::vector<uint8_t> data(staged.CStr(), staged.CStr() + staged.Length());
    uint8_t sense[32] = {};
    SelkBmicBlock block;
    // Clears the fields that are not set below, so the library gets no leftover stack bytes.
    std::memset(&block, 0, sizeof(block));
    block.opcode = KeyOpcode(it->first);
    block.blockNumber = KeyBlock(it->first);
    block.address = KeyDrive(it->first);
    // An empty vector may give a pointer that is not null, so a write without data passes null
    // explicitly.
    block.data = data.empty() ? nullptr : data.data();
    block.dataLength = static_cast<uint32_t>(data.size());
    block.sense = sense;
    block.senseLength = sizeof(sense);
    block.extraParameter = it->second.extraParameter;
    uint32_t length = sizeof(block);
    // Chosen for each write by itself, so one commit can mix writes with and without data.
    const uint32_t direction = block.dataLength == 0 ? SELK_DIRECTION_NONE : SELK_DIRECTION_OUT;
    status =
        Selk::TheLibrary().ControlObject(handle, SELK_CONTROL_BMIC, direction, &block, &length, nullptr, 0);
    // A failure ends the loop through its condition. If the second of three writes fails, sent
    // holds the first key, the third is not tried and the second's status is returned.
    if (status == SELK_STATUS_SUCCESS) {
      sent.PushBack(it->first);
    }
  }
  // Runs after a failed send too. Recursive, because replies kept for inheriting children may also
  // predate the writes.
  ClearHandleCaches(handle, true);
  // A write that reached the controller must not come back with a rollback
  // and be sent a second time.
  state = FindState(handle);
  if (state != nullptr) {
    for (LeveledMap<BmicKey, _BMIC_WRITE_CACHE>::Map& level : state->bmicWrites.saved) {
      for (Common::list<BmicKey>::const_iterator key = sent.Begin(); key != sent.End(); ++key) {
        // Erasing a key that a level does not hold does nothing, so a write staged after that
        // level was saved needs no special case.
        level.erase(*key);
      }
    }
  }
  return status;
}
