#pragma once

// Two reads of the array-controller visit that list entries per drive:
// SENSE EXPANSION ABILITY (the support flags, and the transformation status
// of each existing logical drive, also from the extended status bytes of
// controllers of more than 32 logical drives) and the drive-erase state
// (every physical and logical drive whose erase word is not 0). Each adds
// its structure node under the parent, or the command-status node when the
// command fails. Arrays lie where the reply says; one that would pass the
// reply's end is left out. Runs on the visiting thread without a lock.

#include "commands/DeviceInterfaces.h"
#include "common/StringList.h"
#include "diagnostics/MemberAnnotation.h"

// logicalDrives: the decimal drive numbers of the controller's logical
// drives; only their entries are listed.
void ReadExpansionAbility(BMICDevice& transport, const DiagnosticNode& parent,
                          const Common::StringList& logicalDrives);

void ReadEraseState(BMICDevice& transport, const DiagnosticNode& parent);
