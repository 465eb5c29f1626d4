// The exported Selk calls: thin doors into the simulator. Nothing thrown
// inside may cross them.

#include "selk/Selk.h"
#include "selksim/Simulator.h"

namespace {

template <typename Call>
uint32_t Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return SELK_STATUS_FAILURE;
  }
}

SelkSim::Simulator& Sim() { return SelkSim::Simulator::Instance(); }

}  // namespace

extern "C" {

uint32_t SelkInitStatus(void) {
  return Guarded([] { return Sim().InitStatus(); });
}

uint32_t SelkOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                        void* reserved2) {
  if (reserved != 0 || reserved2 != nullptr) return SELK_STATUS_INVALID_PARAMETER;
  return Guarded([&] { return Sim().Open(parent, kind, handle); });
}

uint32_t SelkEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void*, void*) {
  return Guarded([&] { return Sim().Enum(parent, kind, index, child); });
}

uint32_t SelkCloseObject(SELK_HANDLE handle) {
  return Guarded([&] { return Sim().Close(handle); });
}

uint32_t SelkGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t, void* buffer, uint32_t* length) {
  return Guarded([&] { return Sim().GetInfo(handle, infoClass, buffer, length); });
}

uint32_t SelkSetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t, void* block, uint32_t* length) {
  return Guarded([&] { return Sim().SetInfo(handle, infoClass, block, length); });
}

uint32_t SelkControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                           uint32_t* length, void*, uint32_t) {
  return Guarded([&] { return Sim().Control(handle, code, direction, block, length); });
}

uint32_t SelkOption(uint32_t option, uint32_t* value, uint32_t set) {
  return Guarded([&] { return Sim().Option(option, value, set); });
}

uint32_t SelkGetVersion(char* buffer, uint32_t size) {
  try {
    return Sim().Version(buffer, size);
  } catch (...) {
    return 0;
  }
}

uint32_t SelkSupportsEVs(void) {
  return Guarded([] { return Sim().SupportsRomVariables(); });
}

}  // extern "C"
