#include "selk/CallCache.h"

#include "selk/CacheState.h"

namespace SelkCache {

namespace {

struct Tables {
  Switches switches;
  Common::map<SELK_HANDLE, _CACHE_STATE> states;
  Common::map<SELK_HANDLE, ChildKinds> children;
  Common::map<unsigned long, bool> refreshedRootKinds;
  HandleList kind2Roots;
};

// Never destroyed: a static destructor must not race a late caller.
Tables& T() {
  static Tables* const tables = new Tables();
  return *tables;
}

bool Contains(const HandleList& list, SELK_HANDLE handle) {
  for (HandleList::const_iterator it = list.Begin(); it != list.End(); ++it) {
    if (*it == handle) {
      return true;
    }
  }
  return false;
}

// The first handle (ascending, kinds ascending) that lists the child.
SELK_HANDLE ParentOf(SELK_HANDLE child, bool& found) {
  Tables& t = T();
  for (Common::map<SELK_HANDLE, ChildKinds>::iterator parent = t.children.Begin(); parent != t.children.End();
       ++parent) {
    for (ChildKinds::iterator kind = parent->second.Begin(); kind != parent->second.End(); ++kind) {
      if (Contains(kind->second, child)) {
        found = true;
        return parent->first;
      }
    }
  }
  found = false;
  return nullptr;
}

void CreateState(SELK_HANDLE handle) {
  Tables& t = T();
  _CACHE_STATE state;
  state.deviceCache = t.switches.deviceCacheDefault;
  if (t.switches.inheritFromParent) {
    bool found = false;
    SELK_HANDLE parent = ParentOf(handle, found);
    if (found) {
      _CACHE_STATE* parentState = FindState(parent);
      state.deviceCache = parentState != nullptr && parentState->deviceCache;
      state.inherited = true;
    }
  }
  t.states.Insert(Common::pair<SELK_HANDLE, _CACHE_STATE>(handle, state));
  t.children.Insert(Common::pair<SELK_HANDLE, ChildKinds>(handle, ChildKinds()));
}

}  // namespace

Switches& GetSwitches() { return T().switches; }

_CACHE_STATE* FindState(SELK_HANDLE handle) {
  Common::map<SELK_HANDLE, _CACHE_STATE>::iterator found = T().states.Find(handle);
  return found == T().states.End() ? nullptr : &found->second;
}

ChildKinds* FindChildren(SELK_HANDLE handle) {
  Common::map<SELK_HANDLE, ChildKinds>::iterator found = T().children.Find(handle);
  return found == T().children.End() ? nullptr : &found->second;
}

void ClearHandleCaches(SELK_HANDLE handle, bool recursive) {
  T().refreshedRootKinds.Clear();
  if (_CACHE_STATE* state = FindState(handle)) {
    state->ClearLive();
  }
  if (recursive) {
    ForEachChild(handle, [](SELK_HANDLE child) {
      _CACHE_STATE* state = FindState(child);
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
  if (!on) {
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

SELK_HANDLE CacheOwner(SELK_HANDLE handle) {
  SELK_HANDLE current = handle;
  // A parent chain cannot loop through distinct handles more often than
  // there are states; the bound guards a malformed record of the library.
  for (size_t steps = T().states.Size(); steps > 0; --steps) {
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
  Tables& t = T();
  t.states.Clear();
  t.children.Clear();
  t.kind2Roots.Clear();
  t.refreshedRootKinds.Clear();
}

}  // namespace SelkCache

using namespace SelkCache;

uint32_t CacheOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                         void* reserved2) {
  Tables& t = T();
  uint32_t passed = kind;
  if (t.switches.cacheModule && parent == nullptr && (kind & SELK_REFRESH_BIT) != 0) {
    const unsigned long plain = kind & ~SELK_REFRESH_BIT;
    if (t.refreshedRootKinds.Find(plain) != t.refreshedRootKinds.End()) {
      passed = static_cast<uint32_t>(plain);
    } else {
      t.refreshedRootKinds.Insert(Common::pair<unsigned long, bool>(plain, true));
    }
  }
  const uint32_t status = SelkOpenObject(parent, passed, handle, reserved, reserved2);
  if (t.switches.cacheModule && status == SELK_STATUS_SUCCESS && !t.switches.rescansSwitchedOff &&
      kind == (SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS) && handle != nullptr) {
    t.kind2Roots.PushBack(*handle);
  }
  return status;
}

uint32_t CacheEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                         void* reserved1, void* reserved2) {
  const uint32_t status = SelkEnumObject(parent, kind, index, child, reserved1, reserved2);
  Tables& t = T();
  if (!t.switches.cacheModule || status != SELK_STATUS_SUCCESS || child == nullptr) {
    return status;
  }
  if (!t.switches.rescansSwitchedOff && Contains(t.kind2Roots, parent)) {
    uint32_t off = 0;
    SelkOption(SELK_OPTION_BUS_RESCAN, &off, 1);
    t.switches.rescansSwitchedOff = true;
  }
  if (ChildKinds* kinds = FindChildren(parent)) {
    HandleList& list = (*kinds)[kind];
    if (index == 0) {
      list.Clear();
    }
    list.PushBack(*child);
  }
  if (FindChildren(*child) == nullptr) {
    CreateState(*child);
  }
  return SELK_STATUS_SUCCESS;
}

uint32_t CacheGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                            uint32_t* length) {
  _CACHE_STATE* state = T().switches.cacheModule ? FindState(handle) : nullptr;
  if (state == nullptr || !state->deviceCache || length == nullptr || buffer == nullptr) {
    return SelkGetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  const long key = static_cast<int32_t>(infoClass);
  Common::map<long, _SELK_READ_CACHE>::iterator found = state->infoReads.live.Find(key);
  if (found != state->infoReads.live.End() && found->second.data.Length() == *length) {
    std::memcpy(buffer, found->second.data.CStr(), *length);
    return SELK_STATUS_SUCCESS;
  }
  const uint32_t asked = *length;
  const uint32_t status = SelkGetObjectInfo(handle, infoClass, reserved, buffer, length);
  if (status != SELK_STATUS_SUCCESS) {
    return status;
  }
  // A library that claims more than the buffer holds is not believed.
  const uint32_t kept = *length <= asked ? *length : asked;
  state->infoReads.live.Insert(
      Common::pair<long, _SELK_READ_CACHE>(key, _SELK_READ_CACHE{Bytes(buffer, kept)}));
  return SELK_STATUS_SUCCESS;
}
