#pragma once
// Scenario and state files: the estate as JSON.
//
// A scenario describes an estate for people to write: controllers with their
// drives, enclosures and arrays (each array lists its drives and spares and
// the logical drives carved from it), storage systems, adapters and other
// makers' controllers. A state file is what the simulator writes after every
// change: the same document, but with each logical drive as the configuration
// block the controller keeps ("logicalDrives" with "configBlock") instead of
// "arrays". Both forms load the same way; unknown members are refused, so a
// misspelt key does not silently fall back to a default.
//
// Object ids are not part of either form: the simulator assigns them. A
// text member may also be given as {"hex": "<bytes>"}, as the state form
// writes texts that are not UTF-8.
//
// Members (all optional unless marked; sizes in 512-byte blocks, WWIDs and
// SAS addresses as 16 hexadecimal digits, drives named by drive number):
//   scenario (state form): {source, digest} of the scenario it came from
//   library: version, ready, romVariablesSupported, localRemoteKinds,
//     busRescanAllowed, clockRate (simulated milliseconds per real
//     millisecond, 1-3600), romVariables {name: hex bytes} (the state form
//     lists them: [{name, data (hex bytes)}]), iplDevices[] {type,
//     description} (the system ROM's boot devices, at most 32)
//   controllers[]: model (code name from the model table, or subsystemId),
//     serialNumber, cacheSerialNumber, firmware (4 characters),
//     optionRomVersion, hardwareName, accessId, location {kind "slot"|"full",
//     slot, cabinet, cell, ioCabinet, ioBay, ioChassis}, pci {domain, bus,
//     device, function}, bladeSlot, cacheMB, batteries, maxLogicalDrives,
//     maxPhysicalDrives, sas (numbers drives by enclosure index), lockupCode,
//     ports[] {name (required), external, sasAddress}, redundancy
//     {supportedModes, currentMode, status, failureReason, slotFlags,
//     linkedSerialNumber}, settings {parameters (hex 512-byte parameter
//     block), mnpDelay (minutes), surfaceDelay, surfaceSettings (hex 64-byte
//     surface-analysis record, "" for none)}, and the configuration members:
//       enclosures[] {port, box, bays, vendor, product, firmware,
//         serialNumber, external, fans "ok"|"degraded"|"failed"|"",
//         powerSupplies "redundant"|"degraded"|"single", temperature
//         "ok"|"warning"|"critical"|"", morePaths[] {port, box, failed},
//         activePath, cablingNotRecommended, sepWwid (default: the name
//         the controller makes from its configuration's place and the
//         processor's drive number), processor {phys[], reportedPhyCount,
//         savedConfigurationMode, configurationMode (0-7)}}
//       expanders[] {enclosure (1-based index into enclosures, 0: outside
//         any), vendor, product, firmware, sasAddress, port, box}
//       physicalDrives[] {number, interface "SAS"|"SATA", media
//         "rotating"|"solidState", rpm, blocks, vendor, model, serialNumber,
//         firmware, wwid, port, box, bay, state "ok"|"failed"|"removed",
//         failureReason, blockLength (bytes), logicalPerPhysical, risBlocks,
//         wear {percentUsed, powerOnHours, powerCycles, logFull,
//         smartTrip}, erase {state "queued"|"erasing"|"failed"|"aborted",
//         pattern 1-4, blocksLeft}}
//       tapeDrives[] {number, vendor, model, serialNumber, firmware, port,
//         box, bay}
//       arrays[] {drives[] (required), spares[], logicalDrives[] (required)
//         {number, raid "0"|"1"|"10"|"1TMZ"|"10TMZ"|"4"|"5"|"50"|"51"|"6"|
//         "60", parityGroups, blocks (the exact size; default: the room
//         left), stripBlocks, dataOffset (blocks per drive; default: right
//         behind the logical drive before it), label, uniqueId (32 hex
//         digits), rebuildBlocksLeft (blocks per drive a rebuild onto the
//         active spares still writes), host}}
//       logicalDrives[] (state form) {number (required), configBlock (hex,
//         required), label, uniqueId, rebuildBlocksLeft, host,
//         parityInitialization {queued, blocksLeft, blocksPerSecond},
//         originalConfigBlock (hex: the layout being transformed from, on
//         the originalDrives)}
//       activeSpares[] {drive (failed), spare (standing in for it)}
//     host: {accessName, inUse, bus, target, lun, disk, extents[] {number,
//       startBytes, lengthBytes (required), mountPoint}}
//   storageSystems[]: productId (required), vendorId, chassisSerialNumber,
//     boxProductId, wwid, enclosureAddress (16 hex digits), tbmAddress
//     ("10.0.0.5"), maxLogicalDrives, maxPhysicalDrives, the configuration
//     members, controllers[] (required; as above without the configuration,
//     plus paths[] {host "fibre:N"|"controller:N"|"hba:N", port, target,
//     busType; on controller paths externalLun, morePorts[] {port, failed},
//     activePath})
//   fibreAdapters[]: subsystemId, serialNumber, firmware, optionRomVersion,
//     location, pci, bladeSlot, nodeWwn, portWwn
//   hostBusAdapters[]: subsystemId, serialNumber, firmware, optionRomVersion,
//     location, pci, bladeSlot, csmiDevices[] {type "end"|"enclosure"|
//     "expander", port, sasAddress, groupByte, attachedSasAddress, phy;
//     enclosure processors also vendor, product, firmware, serialNumber,
//     bays}
//   otherControllers[]: pci {bus, device, function}, description,
//     deviceName, subsystemId, valid, drives[] {interface, media, blocks,
//     blockLength, vendor, model, serialNumber, firmware, wwid, wear}

#include <nlohmann/json.hpp>
#include <string>

#include "selksim/Model.h"

namespace SelkSim {

// Parses a document into estate. On failure returns false and sets error to
// "<source>: <JSON pointer of the offending value>: <what is wrong>" (or
// "<source>: (document): ..." when the text is no JSON); estate is then
// unspecified. Throws nothing. A member given twice in one object, a number
// beyond its member's range and a number too large for JSON's doubles are
// refused like any other fault. estate.origin is what the document's
// "scenario" member says, empty when it has none.
bool ReadEstate(const std::string& text, const std::string& source, Estate& estate, std::string& error);

// The estate in state form, as JSON text: always valid UTF-8 JSON whatever
// bytes the model's texts hold, and read back by ReadEstate into the same
// estate.
std::string WriteEstate(const Estate& estate, int64_t nowMs);

// The digest that binds a state file to the scenario text it came from
// (an identity, not a security check): 16 hexadecimal digits.
std::string ScenarioDigest(const std::string& text);

// A model text as JSON: a string when its bytes are UTF-8, else
// {"hex": "<its bytes>"}, which the reader takes wherever it takes a text.
nlohmann::json TextJson(const std::string& bytes);
bool IsUtf8(const std::string& bytes);
// The text cut to at most size bytes, never inside a UTF-8 character.
std::string Utf8Prefix(const std::string& text, size_t size);

// Hex text of bytes ("00A1...") and back; false on odd length or a non-hex digit.
std::string HexText(const uint8_t* bytes, size_t count);
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes);

}  // namespace SelkSim
