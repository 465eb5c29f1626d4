#include "selk/Library.h"

#include <atomic>

#include "core/Preview.h"
#include "selk/ChangingCalls.h"

namespace Selk {

namespace {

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

std::atomic<Library*> g_installed{nullptr};
std::atomic<uint64_t> g_deviceCalls{0};

// The library as a preview's thread sees it: reads pass, changes are
// withheld (selk/ChangingCalls.h). Whatever called past the call cache
// meets it too.
class PreviewGate final : public Library {
 public:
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
  uint32_t CloseObject(SELK_HANDLE handle) override { return inner->CloseObject(handle); }
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override {
    return inner->GetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override {
    if (PreviewWithholdsChange()) return kPreviewWithheld;
    return inner->SetObjectInfo(handle, infoClass, reserved, block, length);
  }
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override {
    if (PreviewWithholdsControl(code, direction, block)) return kPreviewWithheld;
    return inner->ControlObject(handle, code, direction, block, length, reserved1, reserved2);
  }
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) override {
    if (set != 0 && PreviewWithholdsChange()) return kPreviewWithheld;
    return inner->Option(option, value, set);
  }
  uint32_t GetVersion(char* buffer, uint32_t size) override { return inner->GetVersion(buffer, size); }
  uint32_t SupportsEVs() override { return inner->SupportsEVs(); }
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
  Library* const installed = g_installed.load(std::memory_order_acquire);
  Library& library = installed != nullptr ? *installed : ImportedLibrary();
  if (Core::Preview::Active() == nullptr) return library;
  static thread_local PreviewGate gate;
  gate.inner = &library;
  return gate;
}

Library* InstallLibrary(Library* library) { return g_installed.exchange(library, std::memory_order_acq_rel); }

}  // namespace Selk
