#pragma once

// The device-information library as the engine calls it: one interface over
// the library's C calls (tables/Selk.h), with the production binding to the
// imported library behind it. Every status is the library's, unchanged
// (0 success); the arguments and their meaning are the C calls'. No engine
// code but the binding calls the C functions, so a test can put a double in
// the library's place.

#include <cstdint>

#include "tables/Selk.h"

namespace Selk {

class Library {
 public:
  virtual ~Library();

  virtual uint32_t InitStatus() = 0;
  virtual uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                              void* reserved2) = 0;
  virtual uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                              void* reserved1, void* reserved2) = 0;
  virtual uint32_t CloseObject(SELK_HANDLE handle) = 0;
  virtual uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                                 uint32_t* length) = 0;
  virtual uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                                 uint32_t* length) = 0;
  virtual uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block,
                                 uint32_t* length, void* reserved1, uint32_t reserved2) = 0;
  virtual uint32_t Option(uint32_t option, uint32_t* value, uint32_t set) = 0;
  virtual uint32_t GetVersion(char* buffer, uint32_t size) = 0;
  virtual uint32_t SupportsEVs() = 0;
};

// The production binding: each call goes to the imported library's C
// function. Lives for the whole process.
Library& ImportedLibrary();

// The library that the engine calls: the one installed last, else the
// imported library; on a thread that performs a write (core/WriteRun.h),
// that library behind a gate that withholds every change while the write
// checks (selk/ChangingCalls.h). Safe from any thread.
Library& TheLibrary();

// Sets the library's bus rescan option (SELK_OPTION_BUS_RESCAN) through
// TheLibrary and answers its status. The bus rescan type's description
// shows the option, so every set of it goes through here: one the library
// takes is a setting of the state generation (core/PassMemo.h).
uint32_t SetBusRescanOption(uint32_t value);

// How many times the engine has asked the device library or its call cache
// (selk/CallCache.h, selk/CacheControl.h) for anything since the process
// started: what was worked out while the number stayed used nothing but the
// engine's own state. Safe from any thread.
uint64_t DeviceCalls();
void CountDeviceCall();

// Puts the library in place of the current one (null puts the imported
// library back) and answers the one it replaces (null when that was the
// imported library). The caller keeps ownership and keeps the library alive
// while it is installed. Install while no engine call is running: calls that
// are under way finish on the library they started with.
Library* InstallLibrary(Library* library);

}  // namespace Selk
