#pragma once

// Which library calls may change what they reach, and the gate of a
// write's checking phase over them (core/WriteRun.h). A call is a read only
// when it is known as one: a read of a record, or a control request whose
// command only reports (the controller's sense commands, the SCSI and ATA
// reads the engine sends); every other call, an unknown command included,
// counts as a change. A change made while a write checks is withheld: the
// library and the call cache see nothing of it, and the caller gets
// kChangeWithheld.
//
// Not locked: called on the thread that performs the request.

#include <cstdint>

#include "tables/Selk.h"

// The status of a call that was withheld.
constexpr uint32_t kChangeWithheld = 0x80000010u;

// Whether the control call (code, direction and its block, which may be
// null) may change a device or the library's state.
bool ControlCallChanges(uint32_t code, uint32_t direction, const void* block);

// The gate: true when the call changes and is withheld.
bool WithholdsControl(uint32_t code, uint32_t direction, const void* block);
// The gate for every other change (what names it): information writes,
// option sets, the call cache's switches, transactions and commits.
bool WithholdsLibraryChange(const char* what);
// Whether replies read now are not kept in the call cache, so that the
// cache is left as it was: while a write checks.
bool KeepsNoReplies();
