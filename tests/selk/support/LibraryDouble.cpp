/*
 * Stands in for the engine's library: constructing the object installs it, and destroying it puts
 * back the library that was installed before. Each method passes its arguments and result through
 * unchanged to the imported library, so a test overrides just the calls it wants to alter or
 * count.
 */
#include "tests/selk/support/LibraryDouble.h"

namespace SelkTest {

namespace {

// Forwarding goes to the imported library and not to m_replaced, so with two doubles alive the
// inner one bypasses the outer one's overrides.
Selk::Library& Imported() { return Selk::ImportedLibrary(); }

}  // namespace

LibraryDouble::LibraryDouble() : m_replaced(Selk::InstallLibrary(this)) {}

// Nested doubles must be destroyed in reverse order of creation; otherwise this would reinstall a
// double that no longer exists.
LibraryDouble::~LibraryDouble() { Selk::InstallLibrary(m_replaced); }

uint32_t LibraryDouble::InitStatus() { return Imported().InitStatus(); }

uint32_t LibraryDouble::OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                                   void* reserved2) {
  return Imported().OpenObject(parent, kind, handle, reserved, reserved2);
}

uint32_t LibraryDouble::EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                                   void* reserved1, void* reserved2) {
  return Imported().EnumObject(parent, kind, index, child, reserved1, reserved2);
}

uint32_t LibraryDouble::CloseObject(SELK_HANDLE handle) { return Imported().CloseObject(handle); }

uint32_t LibraryDouble::GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                                      uint32_t* length) {
  return Imported().GetObjectInfo(handle, infoClass, reserved, buffer, length);
}

uint32_t LibraryDouble::SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                                      uint32_t* length) {
  return Imported().SetObjectInfo(handle, infoClass, reserved, block, length);
}

uint32_t LibraryDouble::ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                                      uint32_t* length, void* reserved1, uint32_t reserved2) {
  return Imported().ControlObject(handle, code, direction, block, length, reserved1, reserved2);
}

uint32_t LibraryDouble::Option(uint32_t option, uint32_t* value, uint32_t set) {
  return Imported().Option(option, value, set);
}

uint32_t LibraryDouble::GetVersion(char* buffer, uint32_t size) {
  return Imported().GetVersion(buffer, size);
}

uint32_t LibraryDouble::SupportsEVs() { return Imported().SupportsEVs(); }

}  // namespace SelkTest
