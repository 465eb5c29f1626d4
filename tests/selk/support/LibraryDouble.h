#pragma once
// A double of the device-information library: installed in the engine for
// as long as it lives, it hands every call to the imported library (the
// simulated one) unless a test overrides the call.

#include "selk/Library.h"

namespace SelkTest {

class LibraryDouble : public Selk::Library {
 public:
  LibraryDouble();
  ~LibraryDouble() override;
  LibraryDouble(const LibraryDouble&) = delete;
  LibraryDouble& operator=(const LibraryDouble&) = delete;

  uint32_t InitStatus() override;
  uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                      void* reserved2) override;
  uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void* reserved1,
                      void* reserved2) override;
  uint32_t CloseObject(SELK_HANDLE handle) override;
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override;
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override;
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override;
  uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) override;
  uint32_t GetVersion(char* buffer, uint32_t size) override;
  uint32_t SupportsEVs() override;

 private:
  Selk::Library* m_replaced;
};

}  // namespace SelkTest
