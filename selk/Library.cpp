/*
 * Decides which object answers a library call: the installed library or the imported binding, and
 * on a writing thread a gate around that choice. TheLibrary chooses anew each time it is asked, so
 * a reference kept across calls can miss a later install or the start of a write. The gate
 * forwards reads as they are, lets selk/ChangingCalls.h judge changes before they reach the
 * library, and reports refused ones to the running write. The installed pointer and the request
 * counter are shared by the process and atomic; each thread has its own gate.
 */
#include "selk/Library.h"

#include <atomic>

#include "core/PassMemo.h"
#include "core/WriteRun.h"
#include "selk/ChangingCalls.h"

namespace Selk {

namespace {

// Holds no state, so one instance can serve all threads at once.
class ImportedBinding final : public Library {
 public:
  uint32_t InitStatus() override { return SelkInitStatus(); }
  uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                      void* reserved2) override {
    return SelkOpenObject(parent, kind, handle, reserved, reserved2);
  }
  uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void* reserved1,
                      void* reserved2) override {
    return SelkEnumObject(parent, kind, index, child, reserved1, reserved2);
  }
  uint32_t CloseObject(SELK_HANDLE handle) override { return SelkCloseObject(handle); }
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override {
    return SelkGetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override {
    return SelkSetObjectInfo(handle, infoClass, reserved, block, length);
  }
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override {
    return SelkControlObject(handle, code, direction, block, length, reserved1, reserved2);
  }
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) override {
    return SelkOption(option, value, set);
  }
  uint32_t GetVersion(char* buffer, uint32_t size) override { return SelkGetVersion(buffer, size); }
  uint32_t SupportsEVs() override { return SelkSupportsEVs(); }
};

// Borrowed, never deleted here; null means that the imported library answers.
std::atomic<Library*> g_installed{nullptr};
std::atomic<uint64_t> g_deviceCalls{0};

// The library as a write's thread sees it: while the write checks, reads
// pass and changes are withheld (selk/ChangingCalls.h); while it applies, a
// change the library refuses is the device's failure. Whatever called past
// the call cache meets it too.
class WriteGate final : public Library {
 public:
  // Not owned. TheLibrary sets it before handing the gate out, and the methods use it without a
  // null check.
  Library* inner = nullptr;

  uint32_t InitStatus() override { return inner->InitStatus(); }
  uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                      void* reserved2) override {
    return inner->OpenObject(parent, kind, handle, reserved, reserved2);
  }
  uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void* reserved1,
                      void* reserved2) override {
    return inner->EnumObject(parent, kind, index, child, reserved1, reserved2);
  }
  // Passes in both phases, as opening does, so handles opened for a check's reads can be closed
  // again.
  uint32_t CloseObject(SELK_HANDLE handle) override { return inner->CloseObject(handle); }
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override {
    return inner->GetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override {
    // Returns before Noted, so a withheld change is not reported as a device failure here.
    if (WithholdsLibraryChange("writes device information")) return kChangeWithheld;
    return Noted(inner->SetObjectInfo(handle, infoClass, reserved, block, length));
  }
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override {
    // Control calls carry reads and changes alike; code, direction and block together tell which
    // this is.
    if (WithholdsControl(code, direction, block)) return kChangeWithheld;
    const uint32_t status =
        inner->ControlObject(handle, code, direction, block, length, reserved1, reserved2);
    // A read that fails keeps its status but is not noted: only a refused change counts against
    // the write.
    return ControlCallChanges(code, direction, block) ? Noted(status) : status;
  }
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) override {
    // With set 0 this is a query, and the short circuit keeps it from being withheld.
    if (set != 0 && WithholdsLibraryChange("sets a library option")) return kChangeWithheld;
    const uint32_t status = inner->Option(option, value, set);
    return set != 0 ? Noted(status) : status;
  }
  uint32_t GetVersion(char* buffer, uint32_t size) override { return inner->GetVersion(buffer, size); }
  uint32_t SupportsEVs() override { return inner->SupportsEVs(); }

 private:
  // Hands the status back unchanged so that it can wrap the call in a return statement.
  static uint32_t Noted(uint32_t status) {
    if (status != SELK_STATUS_SUCCESS) Core::NoteDeviceFailure();
    return status;
  }
};

}  // namespace

Library::~Library() {}

Library& ImportedLibrary() {
  // Never destroyed: a late call from a static destructor still finds it.
  static ImportedBinding* const binding = new ImportedBinding();
  return *binding;
}

uint64_t DeviceCalls() { return g_deviceCalls.load(std::memory_order_relaxed); }

void CountDeviceCall() { g_deviceCalls.fetch_add(1, std::memory_order_relaxed); }

Library& TheLibrary() {
  CountDeviceCall();
  // Acquire pairs with the release in InstallLibrary: a thread that sees the pointer also sees the
  // object behind it fully built.
  Library* const installed = g_installed.load(std::memory_order_acquire);
  Library& library = installed != nullptr ? *installed : ImportedLibrary();
  if (!Core::IsWriting()) return library;
  static thread_local WriteGate gate;
  // Set on every call, so the thread's one gate follows a library installed since the last call.
  gate.inner = &library;
  return gate;
}

// One atomic step swaps and reads, so of two racing installs the later gets the earlier one's
// library back.
Library* InstallLibrary(Library* library) { return g_installed.exchange(library, std::memory_order_acq_rel); }

uint32_t SetBusRescanOption(uint32_t value) {
  // Only the address matters: it is the key that identifies this setting, so it must be static.
  static const char kSetting = 0;
  uint32_t set = value;
  const uint32_t status = TheLibrary().Option(SELK_OPTION_BUS_RESCAN, &set, 1);
  if (status == SELK_STATUS_SUCCESS) Core::SettingChanged(&kSetting, value);
  return status;
}

}  // namespace Selk
