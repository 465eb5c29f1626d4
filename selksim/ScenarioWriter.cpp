// Writing an estate in state form (the format is in Scenario.h).

#include <nlohmann/json.hpp>

#include "selksim/DriveHealth.h"
#include "selksim/PerformanceMonitoring.h"
#include "selksim/Scenario.h"
#include "selksim/SerialOutput.h"
#include "selksim/SsdCacheStatistics.h"

namespace SelkSim {

namespace {

using nlohmann::json;

// Adds the phy keys to an object that the caller has already made. A negative reportedCount stands
// for no count, so an empty list with a negative count leaves the object untouched, while an empty
// list with a count of 0 gives an empty "phys" array and a "reportedPhyCount" of 0.
void WritePhys(json& out, const PhyList& list) {
  if (list.phys.empty() && list.reportedCount < 0) return;
  json phys = json::array();
  for (const PhyLink& phy : list.phys)
    phys.push_back({{"attachedType", phy.attachedType},
                    {"attachedIndex", phy.attachedIndex},
                    {"linkRate", phy.linkRate}});
  out["phys"] = phys;
  // Written separately from the array because the count need not equal the number of entries in
  // it. Zero is a real count, hence the test against 0 and not for truth.
  if (list.reportedCount >= 0) out["reportedPhyCount"] = list.reportedCount;
}

// Gives two hex digits per byte in array order, without separators. SAS addresses, world wide
// names and the idTail of a host go through here as well.
std::string WwidText(const Wwid& wwid) { return HexText(wwid.data(), wwid.size()); }

json HostJson(const HostVolume& host) {
  json h = {{"accessName", TextJson(host.accessName)},
            {"inUse", host.inUse},
            {"bus", host.bus},
            {"target", host.target},
            {"lun", host.lun},
            {"disk", host.disk}};
  // Made an array explicitly: a default json value is null, so a volume without extents would
  // otherwise be written as null and not as []. The other lists here start the same way for the
  // same reason.
  json extents = json::array();
  for (const DiskExtent& e : host.extents) {
    extents.push_back({{"number", e.number},
                       {"startBytes", e.startBytes},
                       {"lengthBytes", e.lengthBytes},
                       {"mountPoint", TextJson(e.mountPoint)}});
  }
  h["extents"] = extents;
  return h;
}

// Writes the slot, cabinet and I/O fields whichever kind applies. Only kind 0 becomes "full"; any
// other number becomes "slot", so the number itself is not kept.
json LocationJson(const Location& l) {
  return {{"kind", l.kind == 0 ? "full" : "slot"},
          {"slot", l.slot},
          {"cabinet", l.cabinet},
          {"cell", l.cell},
          {"ioCabinet", l.ioCabinet},
          {"ioBay", l.ioBay},
          {"ioChassis", l.ioChassis}};
}

// Takes its values from the same Location as LocationJson, but the callers store the result under
// a separate "pci" key.
json PciJson(const Location& l) {
  return {{"domain", l.pciDomain}, {"bus", l.pciBus}, {"device", l.pciDevice}, {"function", l.pciFunction}};
}

// Adds its keys to the caller's object instead of returning one. For a local controller they land
// beside the controller's own keys, for a storage system beside the system's. A key added here
// must differ from those the callers set, as assigning to an existing key replaces its value
// without any error.
void ConfigJson(json& out, const Configuration& config, int64_t nowMs) {
  out["signature"] = config.signature;
  json enclosures = json::array();
  for (const Enclosure& e : config.enclosures) {
    enclosures.push_back({{"port", TextJson(e.port)},
                          {"box", e.box},
                          {"bays", e.bays},
                          {"vendor", TextJson(e.vendor)},
                          {"product", TextJson(e.product)},
                          {"firmware", TextJson(e.firmware)},
                          {"serialNumber", TextJson(e.serial)},
                          {"external", e.external}});
    // A reference into the array, good only until the next push_back, which may move the elements.
    // It is taken afresh for each enclosure and not used after its own pass of the loop.
    json& written = enclosures.back();
    written["fans"] = e.fans;
    written["powerSupplies"] = e.powerSupplies;
    written["temperature"] = e.temperature;
    json paths = json::array();
    for (const Enclosure::Path& path : e.morePaths)
      paths.push_back({{"port", TextJson(path.port)}, {"box", path.box}, {"failed", path.failed}});
    written["morePaths"] = paths;
    written["activePath"] = e.activePath;
    written["cablingNotRecommended"] = e.cablingNotRecommended;
    written["boxed"] = e.boxed;
    // Zero means there is nothing to record, so the key is left out. The WWID below follows the
    // same rule, with a value-initialised Wwid as its empty value.
    if (e.asicRevision != 0) written["asicRevision"] = e.asicRevision;
    if (e.sepWwid != Wwid{}) written["sepWwid"] = WwidText(e.sepWwid);
    // Starts as an object so that an enclosure with no phys and both modes at 0 still gets {} and
    // not null, since WritePhys may add nothing.
    json processor = json::object();
    WritePhys(processor, e.sepPhys);
    // The saved mode lives in the processor's non-volatile memory, and a
    // restart of the host does not reset the processor: both stay.
    if (e.savedConfigurationMode != 0) processor["savedConfigurationMode"] = e.savedConfigurationMode;
    if (e.configurationMode != 0) processor["configurationMode"] = e.configurationMode;
    written["processor"] = processor;
  }
  out["enclosures"] = enclosures;
  json expanders = json::array();
  for (const Expander& x : config.expanders) {
    // The stored enclosure value is raised by one in the text: 0 is written as 1, and 3 as 4. Code
    // that reads the key has to subtract the one again.
    expanders.push_back({{"enclosure", x.enclosure + 1},
                         {"vendor", TextJson(x.vendor)},
                         {"product", TextJson(x.product)},
                         {"firmware", TextJson(x.firmware)},
                         {"sasAddress", WwidText(x.sasAddress)},
                         {"port", TextJson(x.port)},
                         {"box", x.box}});
  }
  out["expanders"] = expanders;
  json drives = json::array();
  for (const PhysicalDrive& d : config.drives) {
    // The last branch takes whatever is neither kOk nor kFailed, so a state added to DriveState
    // would be written as "removed" until it gets a case here.
    const char* state = d.state == DriveState::kOk       ? "ok"
                        : d.state == DriveState::kFailed ? "failed"
                                                         : "removed";
    drives.push_back({{"number", d.number},
                      {"interface", d.interface == DriveInterface::kSas ? "SAS" : "SATA"},
                      {"media", d.solidState ? "solidState" : "rotating"},
                      {"rpm", d.rpm},
                      {"blocks", d.blocks},
                      {"vendor", TextJson(d.vendor)},
                      {"model", TextJson(d.model)},
                      {"serialNumber", TextJson(d.serial)},
                      {"firmware", TextJson(d.firmware)},
                      {"wwid", WwidText(d.wwid)},
                      {"port", TextJson(d.port)},
                      {"box", d.box},
                      {"bay", d.bay},
                      {"state", state},
                      {"failureReason", d.failureReason}});
    // The drive is already in the array, so the remaining optional parts are added through
    // drives.back(). No other drive may be pushed before these calls are done, or they would write
    // to the wrong entry.
    WritePhys(drives.back(), d.phys);
    // These three keys appear only where the drive departs from the usual value: 512 bytes, 1
    // logical block per physical block, and 0x8000 (32768) RIS blocks. A drive with 4096-byte
    // blocks gets "blockLength": 4096, one with 512-byte blocks gets no such key.
    if (d.blockLength != 512) drives.back()["blockLength"] = d.blockLength;
    if (d.logicalPerPhysical != 1) drives.back()["logicalPerPhysical"] = d.logicalPerPhysical;
    if (d.risBlocks != 0x8000) drives.back()["risBlocks"] = d.risBlocks;
    WriteDriveWear(d.wear, d.solidState, drives.back());
    // Needs the clock as well as the drive, unlike the wear and RIS calls around it.
    WriteDriveErase(d, nowMs, drives.back());
    WriteDriveRis(d, drives.back());
  }
  out["physicalDrives"] = drives;
  json tapes = json::array();
  for (const TapeDrive& t : config.tapes) {
    tapes.push_back({{"number", t.number},
                     {"vendor", TextJson(t.vendor)},
                     {"model", TextJson(t.model)},
                     {"serialNumber", TextJson(t.serial)},
                     {"firmware", TextJson(t.firmware)},
                     {"port", TextJson(t.port)},
                     {"box", t.box},
                     {"bay", t.bay},
                     {"tapeBootCapable", t.tapeBootCapable},
                     {"bootMode", t.bootMode}});
  }
  out["tapeDrives"] = tapes;
  json lds = json::array();
  // The map key is the logical drive number, so the drives come out in the order of the map and
  // carry the number as a field.
  for (const auto& [number, ld] : config.logicalDrives) {
    // Saves a rebuild as the blocks still to do, not as its start time. It stays 0 when no rebuild
    // is recorded.
    uint64_t left = 0;
    if (ld.rebuildBlocks != 0) {
      // A clock at or before the start counts as no time passed; without the test the negative
      // difference would turn into a huge unsigned number and the rebuild would look finished.
      uint64_t elapsed = nowMs > ld.rebuildStartMs ? uint64_t(nowMs - ld.rebuildStartMs) : 0;
      // Multiplies before dividing so that parts of a second count. At a rate of 2000 blocks per
      // second, 1500 ms gives 3000 blocks; dividing first would give 2000.
      uint64_t written = elapsed * kRebuildBlocksPerSecond / 1000;
      // The comparison comes before the subtraction because the values are unsigned: 3000 written
      // out of 2500 must give 0, not a wrapped number.
      left = written >= ld.rebuildBlocks ? 0 : ld.rebuildBlocks - written;
    }
    // Transformation and parity initialisation are measured against this background time, while
    // the rebuild above and the erase below use nowMs directly.
    const int64_t background = BackgroundNowMs(config, nowMs);
    // Decides three things further down: whether flag 0x02 stays in the configuration block, and
    // whether the original drives and the original configuration block are written.
    const bool holdsOriginal = !ld.originalData.empty() && !TransformationFinished(ld, background);
    // A finished transformation no longer holds the original layout.
    std::vector<uint8_t> block = ld.config;
    // Clears bit 0x02 both after a finished transformation and where there was no original data at
    // all; flags of 0x07 become 0x05. Only the local copy changes, as the estate is const. The
    // cast makes the inverted mask 64 bits wide, so the other flag bits pass through.
    if (!holdsOriginal) {
      StructBlock b(kLogicalDriveConfig, block.data(), block.size());
      b.Put("bConfigurationFlags", b.Get("bConfigurationFlags") & ~uint64_t(0x02));
    }
    // The block comes from the adjusted copy, not from ld.config, so it has to be taken after the
    // flag is cleared.
    lds.push_back({{"number", number},
                   {"configBlock", HexText(block.data(), block.size())},
                   {"label", TextJson(ld.label)},
                   {"uniqueId", HexText(ld.uniqueId.data(), ld.uniqueId.size())},
                   {"rebuildBlocksLeft", left},
                   {"host", HostJson(ld.host)}});
    // The test is on parityInitBlocks and not on what remains, so the object is written even if
    // "blocksLeft" works out as 0. "expanding" below differs: it disappears once nothing is left.
    if (ld.parityInitBlocks != 0) {
      lds.back()["parityInitialization"] = {
          {"queued", ld.parityInitQueued},
          {"blocksLeft", ParityInitialisationBlocksLeft(ld, BackgroundNowMs(config, nowMs))}};
      // The rate is added only when the drive has one of its own; 0 means none was set.
      if (ld.parityInitBlocksPerSecond != 0)
        lds.back()["parityInitialization"]["blocksPerSecond"] = ld.parityInitBlocksPerSecond;
    }
    if (holdsOriginal) lds.back()["originalDrives"] = ld.originalData;
    // The original block depends on holdsOriginal too, so it is never written without
    // "originalDrives", although the drives may be written without it.
    if (holdsOriginal && !ld.originalConfig.empty())
      lds.back()["originalConfigBlock"] = HexText(ld.originalConfig.data(), ld.originalConfig.size());
    const uint64_t transformLeft = TransformBlocksLeft(ld, background);
    if (transformLeft != 0)
      lds.back()["expanding"] = {{"queued", ld.expandQueued}, {"blocksLeft", transformLeft}};
    // An erase is written while it has blocks recorded, and also once it is marked completed.
    if (ld.eraseBlocks != 0 || ld.eraseCompleted) {
      const uint64_t eraseLeft = EraseBlocksLeft(ld, nowMs);
      json erase = {{"pattern", ld.erasePattern}, {"queued", ld.eraseQueued}};
      // Writes exactly one of "completed" and "blocksLeft". An erase that has run out of blocks by
      // nowMs is saved as completed even if eraseCompleted has not been set yet.
      if (eraseLeft == 0) {
        erase["completed"] = true;
      } else {
        erase["blocksLeft"] = eraseLeft;
      }
      lds.back()["erasing"] = erase;
    }
    if (ld.expandFailure != 0) lds.back()["expandFailure"] = ld.expandFailure;
    if (ld.mediaExchanged) lds.back()["mediaExchanged"] = true;
    if (!ld.cacheParameters.empty())
      lds.back()["cacheParameters"] = HexText(ld.cacheParameters.data(), ld.cacheParameters.size());
    WriteSsdCacheStatistics(ld.cacheStatistics, lds.back());
  }
  out["logicalDrives"] = lds;
  json spares = json::array();
  // Written as a list of pairs, since JSON object keys must be strings and the drive is the key of
  // this map.
  for (const auto& [drive, spare] : config.activeSpares)
    spares.push_back({{"drive", drive}, {"spare", spare}});
  out["activeSpares"] = spares;
  out["cacheOff"] = config.cacheOff;
  if (config.cacheOffForAll) out["cacheOffForAll"] = true;
  if (config.cacheConfigurationFlags != 0) out["cacheConfigurationFlags"] = config.cacheConfigurationFlags;
  // The split is written only when both halves are known, a negative size meaning unset. Read 25
  // with write -1 writes nothing, while read 100 with write 0 is written, because 0 is a valid
  // share.
  if (config.readCacheSize >= 0 && config.writeCacheSize >= 0)
    out["cacheSplit"] = {{"read", config.readCacheSize}, {"write", config.writeCacheSize}};
}

// Serves controllers in this host and those of a storage system, told apart by remote. A local one
// carries its subsystem id, its drive limits and its whole configuration. A remote one carries its
// paths instead, because WriteEstate writes the limits and the shared configuration on the storage
// system.
json ControllerJson(const Controller& c, bool remote, int64_t nowMs) {
  json out;
  // The model is the one text here that is dropped when empty; the serial numbers and the other
  // names are written even as "".
  if (!c.model.empty()) out["model"] = TextJson(c.model);
  if (!remote) out["subsystemId"] = c.subsystemId;
  out["serialNumber"] = TextJson(c.serial);
  out["cacheSerialNumber"] = TextJson(c.cacheSerial);
  out["firmware"] = TextJson(c.firmware);
  out["optionRomVersion"] = TextJson(c.optionRomVersion);
  out["hardwareName"] = TextJson(c.hardwareName);
  out["accessId"] = TextJson(c.accessId);
  out["location"] = LocationJson(c.location);
  out["pci"] = PciJson(c.location);
  // Kept in Location but written beside "location", not inside it. Fibre adapters and host bus
  // adapters do the same.
  out["bladeSlot"] = c.location.bladeSlot;
  out["cacheMB"] = c.cacheMB;
  out["batteries"] = c.batteries;
  if (!remote) {
    out["maxLogicalDrives"] = c.maxLogicalDrives;
    out["maxPhysicalDrives"] = c.maxPhysicalDrives;
  }
  out["sas"] = c.sas;
  out["mirrorPairInfo"] = c.mirrorPairInfo;
  out["lockupCode"] = c.lockupCode;
  json ports = json::array();
  for (const Port& p : c.ports) {
    ports.push_back(
        {{"name", TextJson(p.name)}, {"external", p.external}, {"sasAddress", WwidText(p.sasAddress)}});
  }
  out["ports"] = ports;
  out["redundancy"] = {{"supportedModes", c.redundancy.supportedModes},
                       {"currentMode", c.redundancy.currentMode},
                       {"status", c.redundancy.status},
                       {"failureReason", c.redundancy.failureReason},
                       {"slotFlags", c.redundancy.slotFlags},
                       {"linkedSerialNumber", TextJson(c.redundancy.linkedSerial)},
                       {"moreSlotFlags", c.redundancy.moreSlotFlags},
                       {"lunOwnership", c.redundancy.lunOwnership}};
  out["state"] = {{"cacheBoardPresent", c.state.cacheBoardPresent},
                  {"nonBatteryBackedMB", c.state.nonBatteryBackedMB},
                  {"failedBatteries", c.state.failedBatteries},
                  {"cacheDisabled", c.state.cacheDisabled},
                  {"cacheDisableCode", c.state.cacheDisableCode},
                  {"hbaMode", c.state.hbaMode},
                  {"predictiveSpareRebuild", c.state.predictiveSpareRebuild},
                  {"driveWriteCache", c.state.driveWriteCache},
                  {"driveWriteCacheFixed", c.state.driveWriteCacheFixed},
                  {"noBatteryWriteCacheSupported", c.state.noBatteryWriteCacheSupported},
                  {"waitForCacheRoomSupported", c.state.waitForCacheRoomSupported},
                  {"splitCache", c.state.splitCache},
                  {"multiPath", c.state.multiPath},
                  {"advancedExpansion", c.state.advancedExpansion},
                  {"multipleParityGroups", c.state.multipleParityGroups}};
  out["settings"] = {{"mnpDelay", c.mnpDelay},
                     {"surfaceDelay", c.surfaceDelay},
                     {"surfaceSettings", HexText(c.surfaceSettings.data(), c.surfaceSettings.size())}};
  // Adds to the "settings" object made just above, so it must stay after that assignment, which
  // would replace the object and lose the key.
  if (!c.parameters.empty())
    out["settings"]["parameters"] = HexText(c.parameters.data(), c.parameters.size());
  WriteSerialOutput(c.serialOutput, out);
  WritePerformanceMonitoring(c.monitoring, out);
  if (remote) {
    json paths = json::array();
    for (const RemotePath& p : c.paths) {
      // Joins kind and index with a colon: kind "x" with index 2 gives "x:2".
      json path = {{"host", p.hostKind + ":" + std::to_string(p.hostIndex)},
                   {"port", p.port},
                   {"target", p.target},
                   {"busType", p.busType}};
      // A negative externalLun marks a path without one, and then "morePorts" and "activePath" are
      // left out too. With 0 or more, the three go together, "morePorts" being [] if there are no
      // further ports.
      if (p.externalLun >= 0) {
        path["externalLun"] = p.externalLun;
        json more = json::array();
        for (const RemotePath::MorePort& m : p.morePorts)
          more.push_back({{"port", m.port}, {"failed", m.failed}});
        path["morePorts"] = more;
        path["activePath"] = p.activePath;
      }
      paths.push_back(path);
    }
    out["paths"] = paths;
  } else {
    // A local controller must have a configuration, as config is dereferenced without a test. The
    // same holds for each storage system in WriteEstate.
    ConfigJson(out, *c.config, nowMs);
  }
  return out;
}

}  // namespace

// Writes the high half of each byte first, in upper case and with leading zeros kept: bytes 0A 3F
// give "0A3F". With a count of 0 it reads nothing and returns an empty string.
std::string HexText(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 15]);
  }
  return text;
}

// Walks the text one character at a time: the first byte gives the length, the following bytes are
// folded into the code point, and the result is checked for range. An empty string counts as
// valid.
bool IsUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = uint8_t(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // The ranges already refuse bytes that can never begin a character: 80 to BF are continuation
    // bytes, C0 and C1 could only start overlong forms, and F5 upwards would pass 10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    // Guards the reads of the loop below against a character cut off at the end. As i is less than
    // the size here, the subtraction cannot wrap.
    if (bytes.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = uint8_t(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. For E2 82 AC the code goes from 2 to 0x82 and then
      // to 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0) and surrogates (ED A0 80 gives D800). Two-byte
    // characters need no such check, because the smallest one let through, C2 80, is already 0x80.
    if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return false;
    // The same for four bytes: F0 80 80 80 is overlong, and F4 90 80 80 gives 110000, just past
    // the last code point.
    if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return false;
    i += length;
  }
  return true;
}

// Gives a plain JSON string where the bytes are UTF-8, otherwise an object with the bytes in hex:
// 41 FF becomes {"hex": "41FF"}. The json library's dump throws by default on a string that is not
// UTF-8, so raw device text must not go into the tree directly. Readers have to accept both
// shapes.
json TextJson(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  return json{{"hex", HexText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}};
}

// The access list and host attributes as the controller keeps them (the
// management key is the simulated controller's own state).
json AccessJson(const AccessControl& access) {
  json acl = json::array();
  for (const AclEntry& e : access.acl) {
    acl.push_back({{"identifierType", e.identifierType},
                   {"protocol", e.protocol},
                   {"id", HexText(e.id.data(), e.id.size())},
                   {"grantAll", e.grantAll},
                   {"luns", e.luns}});
  }
  json attributes = json::array();
  for (const HostAttribute& h : access.hostAttributes) {
    attributes.push_back({{"mode", h.mode},
                          {"status", h.status},
                          {"wwpn", WwidText(h.wwpn)},
                          {"alias", TextJson(h.alias)},
                          {"lunOffset", h.lunOffset}});
  }
  return {{"enforced", access.enforced},
          {"managementKey", TextJson(access.managementKey)},
          {"generation", access.generation},
          {"hostGeneration", access.hostGeneration},
          {"acl", acl},
          {"hostAttributes", attributes}};
}

// Builds the whole tree in memory and turns it into text at the end. One nowMs is used throughout,
// so the amounts of work left belong to the same moment. The json type sorts object keys, so the
// order of the assignments does not show in the text, whereas arrays keep the order of the
// estate's lists.
std::string WriteEstate(const Estate& estate, int64_t nowMs) {
  json out;
  // The origin is written only when there is a digest; a source without one is dropped.
  if (!estate.origin.digest.empty())
    out["scenario"] = {{"source", TextJson(estate.origin.source)}, {"digest", estate.origin.digest}};
  json vars = json::array();
  for (const auto& [name, bytes] : estate.library.romVariables)
    vars.push_back({{"name", TextJson(name)}, {"data", HexText(bytes.data(), bytes.size())}});
  json ipl = json::array();
  for (const LibrarySettings::IplDevice& d : estate.library.iplDevices)
    ipl.push_back({{"type", d.type}, {"description", TextJson(d.description)}});
  out["library"] = {{"version", TextJson(estate.library.version)},
                    {"iplDevices", ipl},
                    {"ready", estate.library.ready},
                    {"romVariablesSupported", estate.library.romVariablesSupported},
                    {"localRemoteKinds", estate.library.localRemoteKinds},
                    {"busRescanAllowed", estate.library.busRescanAllowed},
                    {"clockRate", estate.library.clockRate},
                    {"romVariables", vars}};
  json controllers = json::array();
  for (const Controller& c : estate.controllers) controllers.push_back(ControllerJson(c, false, nowMs));
  out["controllers"] = controllers;
  json systems = json::array();
  for (const StorageSystem& s : estate.storageSystems) {
    json system = {{"productId", TextJson(s.productId)},
                   {"vendorId", TextJson(s.vendorId)},
                   {"chassisSerialNumber", TextJson(s.chassisSerial)},
                   {"boxProductId", TextJson(s.boxProductId)},
                   {"wwid", WwidText(s.wwid)}};
    if (s.enclosureAddress) system["enclosureAddress"] = WwidText(*s.enclosureAddress);
    if (s.tbmAddress) {
      const std::array<uint8_t, 4>& ip = *s.tbmAddress;
      // std::to_string takes each uint8_t as an int, so a byte of 65 gives "65" and not the letter
      // A.
      system["tbmAddress"] = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                             std::to_string(ip[2]) + "." + std::to_string(ip[3]);
    }
    // Takes the limits from the first controller, as ControllerJson leaves them out for remote
    // ones. Limits that differ on a later controller are not written. The test is needed because
    // front() on an empty list is undefined.
    if (!s.controllers.empty()) {
      system["maxLogicalDrives"] = s.controllers.front().maxLogicalDrives;
      system["maxPhysicalDrives"] = s.controllers.front().maxPhysicalDrives;
    }
    // Written once for the system, whatever the number of its controllers.
    ConfigJson(system, *s.config, nowMs);
    json list = json::array();
    for (const Controller& c : s.controllers) list.push_back(ControllerJson(c, true, nowMs));
    system["controllers"] = list;
    json hosts = json::array();
    for (const KnownHost& h : s.access.hosts) {
      hosts.push_back({{"wwn", WwidText(h.wwn)},
                       {"idTail", WwidText(h.idTail)},
                       {"connectionName", TextJson(h.connectionName)},
                       {"inTable", h.inTable},
                       {"hostMode", h.hostMode},
                       {"loggedIn", h.loggedIn},
                       {"port", h.port}});
    }
    system["hosts"] = hosts;
    // The lock is asked for as of nowMs, so the text holds its state at the time of saving.
    // Anything but this host or another host is written as "none".
    const LockHolder lock = s.LockAt(nowMs);
    system["lock"] = lock == LockHolder::kThisHost    ? "thisHost"
                     : lock == LockHolder::kOtherHost ? "otherHost"
                                                      : "none";
    system["access"] = AccessJson(s.access);
    // The four kinds of module share one shape, so one function writes them. Its out is a local
    // array that hides the outer document.
    const auto moduleList = [](const std::vector<BoxModule>& list) {
      json out = json::array();
      for (const BoxModule& m : list) out.push_back({{"alarms", m.alarms}, {"fault", m.fault}});
      return out;
    };
    system["modules"] = {{"fans", moduleList(s.modules.fans)},
                         {"powerSupplies", moduleList(s.modules.powerSupplies)},
                         {"voltageRegulators", moduleList(s.modules.voltageRegulators)},
                         {"temperatureSensors", moduleList(s.modules.temperatureSensors)}};
    // Copies the system into the array, so keys set on it after this line would not reach the
    // text.
    systems.push_back(system);
  }
  out["storageSystems"] = systems;
  json fibre = json::array();
  for (const FibreAdapter& f : estate.fibreAdapters) {
    fibre.push_back({{"subsystemId", f.subsystemId},
                     {"serialNumber", TextJson(f.serial)},
                     {"firmware", TextJson(f.firmware)},
                     {"optionRomVersion", TextJson(f.optionRomVersion)},
                     {"location", LocationJson(f.location)},
                     {"pci", PciJson(f.location)},
                     {"bladeSlot", f.location.bladeSlot},
                     {"nodeWwn", WwidText(f.nodeWwn)},
                     {"portWwn", WwidText(f.portWwn)}});
  }
  out["fibreAdapters"] = fibre;
  json hbas = json::array();
  for (const HostBusAdapter& h : estate.hostBusAdapters) {
    json devices = json::array();
    for (const CsmiDevice& d : h.csmiDevices) {
      // 0x0D and 0x20 have names of their own and any other device type is written as "end". The
      // number itself is not saved.
      const char* type = d.deviceType == 0x0D ? "enclosure" : d.deviceType == 0x20 ? "expander" : "end";
      devices.push_back({{"type", type},
                         {"port", d.port},
                         {"sasAddress", WwidText(d.sasAddress)},
                         {"groupByte", d.groupByte},
                         {"attachedSasAddress", WwidText(d.attachedSasAddress)},
                         {"phy", d.phy}});
      // Depends on whether enclosure details are present, not on the type written above. They are
      // added to the device just pushed.
      if (d.enclosure) {
        devices.back()["vendor"] = TextJson(d.enclosure->vendor);
        devices.back()["product"] = TextJson(d.enclosure->product);
        devices.back()["firmware"] = TextJson(d.enclosure->firmware);
        devices.back()["serialNumber"] = TextJson(d.enclosure->serial);
        devices.back()["bays"] = d.enclosure->bays;
      }
    }
    hbas.push_back({{"subsystemId", h.subsystemId},
                    {"serialNumber", TextJson(h.serial)},
                    {"firmware", TextJson(h.firmware)},
                    {"optionRomVersion", TextJson(h.optionRomVersion)},
                    {"location", LocationJson(h.location)},
                    {"pci", PciJson(h.location)},
                    {"bladeSlot", h.location.bladeSlot},
                    {"csmiDevices", devices}});
  }
  out["hostBusAdapters"] = hbas;
  json others = json::array();
  for (const OtherController& o : estate.otherControllers) {
    json drives = json::array();
    for (const OtherDrive& d : o.drives) {
      // Only kind 1 reads as "SAS"; the rest read as "SATA". The raw number follows under
      // "interfaceKind", so a kind of 3 can still be told from a kind of 2.
      drives.push_back({{"interface", d.interfaceKind == 1 ? "SAS" : "SATA"},
                        {"interfaceKind", d.interfaceKind},
                        {"peripheralType", d.peripheralType},
                        {"characteristicsPage", d.characteristicsPage},
                        {"media", d.solidState ? "solidState" : "rotating"},
                        {"blocks", d.blocks},
                        {"blockLength", d.blockLength},
                        {"vendor", TextJson(d.vendor)},
                        {"model", TextJson(d.model)},
                        {"serialNumber", TextJson(d.serial)},
                        {"firmware", TextJson(d.firmware)},
                        {"wwid", WwidText(d.wwid)}});
      WriteDriveWear(d.wear, d.solidState, drives.back());
    }
    // Spelled out here because this controller supplies bus, device and function directly; unlike
    // PciJson, there is no "domain" key.
    others.push_back({{"pci", {{"bus", o.pciBus}, {"device", o.pciDevice}, {"function", o.pciFunction}}},
                      {"description", TextJson(o.description)},
                      {"deviceName", TextJson(o.deviceName)},
                      {"subsystemId", o.subsystemId},
                      {"valid", o.valid},
                      {"drives", drives}});
  }
  out["otherControllers"] = others;
  // Indents by two spaces and ends the text with a newline, which dump does not add.
  return out.dump(2) + "\n";
}

}  // namespace SelkSim
