// The exported Selk calls: thin doors into the simulator. Nothing thrown
// inside may cross them.

#include "selksim/CallLog.h"
#include "selksim/Simulator.h"
#include "tables/Selk.h"

namespace {

SelkSim::Simulator& Sim() { return SelkSim::Simulator::Instance(); }

// After the library shut down (process exit) a call fails at once, without
// touching the model; a notice removal still works, since its caller frees
// the context afterwards.
template <typename Call>
uint32_t Guarded(Call call, bool afterShutdown = false) {
  // This test comes before the try block. With afterShutdown set, IsShutDown is not even asked,
  // and the call goes on to the simulator.
  if (!afterShutdown && Sim().IsShutDown()) return SELK_STATUS_NOT_READY;
  try {
    return call();
  } catch (...) {
    return SELK_STATUS_FAILURE;
  }
}

SelkSim::Control::LibraryCall Call(SelkSim::Control::CallKind kind, void* handle, uint32_t code,
                                   uint32_t index = 0) {
  SelkSim::Control::LibraryCall call;
  call.kind = kind;
  call.handle = handle;
  call.code = code;
  call.index = index;
  return call;
}

}  // namespace

extern "C" {

uint32_t SelkInitStatus(void) {
  return Guarded([] { return Sim().InitStatus(); });
}

uint32_t SelkOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                        void* reserved2) {
  // Both reserved arguments must be zero or null. The test stands outside Guarded, so a bad
  // argument gets this answer even after shutdown.
  if (reserved != 0 || reserved2 != nullptr) return SELK_STATUS_INVALID_PARAMETER;
  return Guarded([&] {
    uint32_t status = 0;
    // InterceptCall has the first word: when it returns true, its status is the answer and
    // Simulator::Open never runs.
    if (SelkSim::InterceptCall(Call(SelkSim::Control::CallKind::Open, parent, kind), nullptr, nullptr,
                               &status))
      return status;
    return Sim().Open(parent, kind, handle);
  });
}

uint32_t SelkEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void*, void*) {
  return Guarded([&] {
    uint32_t status = 0;
    if (SelkSim::InterceptCall(Call(SelkSim::Control::CallKind::Enum, parent, kind, index), nullptr, nullptr,
                               &status))
      return status;
    return Sim().Enum(parent, kind, index, child);
  });
}

// Closing has no InterceptCall step; it goes straight to the simulator.
uint32_t SelkCloseObject(SELK_HANDLE handle) {
  return Guarded([&] { return Sim().Close(handle); });
}

uint32_t SelkGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t, void* buffer, uint32_t* length) {
  return Guarded([&] {
    uint32_t status = 0;
    // Unlike the other calls, this one hands its buffer and length to InterceptCall, so an
    // intercepted query can also have a reply.
    if (SelkSim::InterceptCall(Call(SelkSim::Control::CallKind::GetInfo, handle, infoClass), buffer, length,
                               &status))
      return status;
    return Sim().GetInfo(handle, infoClass, buffer, length);
  });
}

uint32_t SelkSetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t, void* block, uint32_t* length) {
  return Guarded(
      [&] {
        SelkSim::Control::LibraryCall call = Call(SelkSim::Control::CallKind::SetInfo, handle, infoClass);
        // The block's bytes join the call record only up to 64 of them. A longer block leaves
        // call.data alone, while Simulator::SetInfo still gets the whole block.
        if (block != nullptr && length != nullptr && *length <= 64) {
          call.data.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + *length);
        }
        uint32_t status = 0;
        if (SelkSim::InterceptCall(call, nullptr, nullptr, &status)) return status;
        return Sim().SetInfo(handle, infoClass, block, length);
      },
      infoClass == SELK_INFO_REMOVE_NOTICE);
}

uint32_t SelkControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                           uint32_t* length, void*, uint32_t) {
  return Guarded([&] {
    uint32_t status = 0;
    // DescribeControl builds the record here, since a control request is told apart by its
    // direction and block as well as its code.
    if (SelkSim::InterceptCall(SelkSim::DescribeControl(handle, code, direction, block, length), nullptr,
                               nullptr, &status))
      return status;
    return Sim().Control(handle, code, direction, block, length);
  });
}

uint32_t SelkOption(uint32_t option, uint32_t* value, uint32_t set) {
  return Guarded([&] {
    // The set flag travels in the record's index field.
    SelkSim::Control::LibraryCall call = Call(SelkSim::Control::CallKind::Option, nullptr, option, set);
    // Only the low byte of the value is recorded: 0x101 appears as 1, while Simulator::Option sees
    // the full value and refuses it.
    if (set != 0 && value != nullptr) call.data.assign(1, static_cast<uint8_t>(*value));
    uint32_t status = 0;
    if (SelkSim::InterceptCall(call, nullptr, nullptr, &status)) return status;
    return Sim().Option(option, value, set);
  });
}

// The result is no Selk status: 1 means text was written and 0 means none was. That is why
// Guarded, whose failures are status codes, is not used, and there is no shutdown test.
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
