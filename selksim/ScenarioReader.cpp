// Reading scenarios and state files into an estate (the format is in
// Scenario.h).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "selksim/ControllerSettings.h"
#include "selksim/DriveHealth.h"
#include "selksim/PerformanceMonitoring.h"
#include "selksim/Scenario.h"
#include "selksim/SerialOutput.h"
#include "selksim/SsdCacheStatistics.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

using nlohmann::json;

// Raised inside the reader only; ReadEstate turns it into its error text.
struct Failure {
  // Place of the fault, built from member names and zero-based array positions, such as
  // /controllers/0/ports/1/name. An empty path stands for the document itself, and ReadEstate
  // prints it as a lone slash.
  std::string path;
  std::string what;
};

// Being marked noreturn lets functions such as TextValue, ParseRaid and SubsystemIdOfModel end in
// a call to Fail without returning a value. The code after a failed check can rely on the check
// having held.
[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw Failure{path, what}; }

// The document, refusing a member given twice in one object (the parser
// itself would keep the last silently).
json ParseDocument(const std::string& text) {
  // One open object or array. The levels form a stack that mirrors the nesting at the parser's
  // current position, which is what allows a full path to be given for a duplicate although the
  // document is not built yet.
  struct Level {
    bool object;
    // Members seen so far in this object only; the same name in a sibling or nested object lives
    // in another level and does not clash.
    std::set<std::string> keys;
    std::string key;   // objects: the member being read
    size_t index = 0;  // arrays: the element being read
  };
  std::vector<Level> levels;
  // Advances the position when the enclosing container is an array. Inside an object the next key
  // event sets the position instead, and after the outermost value the stack is empty, hence both
  // conditions.
  auto elementDone = [&]() {
    if (!levels.empty() && !levels.back().object) ++levels.back().index;
  };
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        levels.push_back(Level{true, {}, {}});
        break;
      case json::parse_event_t::array_start:
        levels.push_back(Level{false, {}, {}});
        break;
      case json::parse_event_t::key: {
        Level& level = levels.back();
        level.key = parsed.get<std::string>();
        // The insert reports false when the name was already there. For {"controllers": [{"model":
        // "a", "model": "b"}]} the loop below adds /controllers from the root and /0 from the
        // array, and the repeated key completes the path as /controllers/0/model.
        if (!level.keys.insert(level.key).second) {
          std::string path;
          for (size_t i = 0; i + 1 < levels.size(); ++i)
            path.append("/").append(levels[i].object ? levels[i].key : std::to_string(levels[i].index));
          Fail(path.append("/").append(level.key), "given twice");
        }
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The finished container must leave the stack first, so that elementDone counts it as an
        // element of its parent and does not advance the container's own index.
        levels.pop_back();
        elementDone();
        break;
      case json::parse_event_t::value:
        elementDone();
        break;
    }
    // Returning true keeps the value in the result; the callback only watches and filters nothing
    // out of the document.
    return true;
  };
  // A Failure thrown by the callback passes out through the parser. It is not a json::exception,
  // so ReadEstate handles it in its outer handler and reports the duplicate with its path rather
  // than as bad JSON.
  return json::parse(text, callback);
}

// One JSON object being read: every member must be asked for, so Finish()
// can refuse the ones nobody knows.
class Obj {
 public:
  // Keeps a reference to the JSON value and not a copy, so the parsed document has to outlive the
  // Obj. Anything but an object is refused at once, which lets the other methods look up members
  // without checking the kind again.
  Obj(const json& value, std::string path) : m_value(value), m_path(std::move(path)) {
    if (!m_value.is_object()) Fail(m_path, "expected an object");
  }

  const std::string& Path() const { return m_path; }
  std::string PathOf(const std::string& key) const { return m_path + "/" + key; }
  // Asking counts as knowing: the name is recorded even when the member is absent. Every accessor
  // goes through here, so a member that is asked for only under some condition is refused by
  // Finish whenever that condition does not hold.
  bool Has(const std::string& key) {
    m_used.insert(key);
    return m_value.contains(key);
  }

  // A text member: a JSON string, or bytes that are not UTF-8 as {"hex": ...}.
  // The limit counts bytes.
  std::string Str(const std::string& key, const std::string& fallback, size_t maxLength = 256) {
    // The fallback is returned without being measured against maxLength, unlike the fallback of
    // Uint. Callers whose default may be too long cut it themselves, as ReadController does with
    // Utf8Prefix.
    if (!Has(key)) return fallback;
    std::string text = TextValue(m_value.at(key), PathOf(key));
    if (text.size() > maxLength) Fail(PathOf(key), "longer than " + std::to_string(maxLength) + " bytes");
    return text;
  }

  // A default beyond the limit would be written into a state file that
  // could not be read back: the member must then be given.
  uint64_t Uint(const std::string& key, uint64_t fallback, uint64_t max) {
    // The fallback is often a running position, so this check matters: with maxPhysicalDrives 8, a
    // ninth drive without a number would default to 8 while the largest number allowed is 7, and
    // the reader then insists on the member.
    if (!Has(key)) {
      if (fallback > max)
        Fail(PathOf(key), "missing, and its default " + std::to_string(fallback) + " is greater than " +
                              std::to_string(max));
      return fallback;
    }
    return UintValue(m_value.at(key), PathOf(key), max);
  }

  // Used where no default makes sense, such as the length of an extent or the drives of an active
  // spare pair.
  uint64_t RequiredUint(const std::string& key, uint64_t max) {
    if (!Has(key)) Fail(PathOf(key), "missing");
    return UintValue(m_value.at(key), PathOf(key), max);
  }

  bool Bool(const std::string& key, bool fallback) {
    if (!Has(key)) return fallback;
    const json& v = m_value.at(key);
    if (!v.is_boolean()) Fail(PathOf(key), "expected true or false");
    return v.get<bool>();
  }

  // The array member, or an empty array when absent.
  const json& Arr(const std::string& key) {
    // Static because the result is a reference: it has to stay valid after the call returns, also
    // when there is no member to refer to.
    static const json empty = json::array();
    if (!Has(key)) return empty;
    const json& v = m_value.at(key);
    if (!v.is_array()) Fail(PathOf(key), "expected an array");
    return v;
  }

  // Returns null when the member is absent and does no check of its kind; callers wrap the value
  // in an Obj or hand it to a specialised reader. A JSON null counts as present and gives a
  // non-null pointer.
  const json* Child(const std::string& key) {
    if (!Has(key)) return nullptr;
    return &m_value.at(key);
  }

  // Has to come after the last question about the object, since a member asked for later would
  // still be unknown here. It runs once an object is read, so a misspelt optional member gives an
  // error instead of silently leaving the default in force.
  void Finish() const {
    for (const auto& item : m_value.items()) {
      if (!m_used.count(item.key())) Fail(PathOf(item.key()), "unknown member");
    }
  }

  // Static so that values outside an object can be read too. The hex form must be the object's
  // single member; {"hex": "4142"} gives the two bytes AB, while a second member beside it leads
  // to the general error.
  static std::string TextValue(const json& v, const std::string& path) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object() && v.size() == 1 && v.contains("hex") && v.at("hex").is_string()) {
      std::vector<uint8_t> bytes;
      if (!ParseHex(v.at("hex").get<std::string>(), bytes)) Fail(path + "/hex", "expected hexadecimal text");
      return std::string(bytes.begin(), bytes.end());
    }
    Fail(path, "expected a string");
  }

  // Accepts integers only, so 1.0 and -1 are both refused. The comparison with max is made on the
  // full 64-bit value, which is what makes the narrowing casts in the callers lossless: they pass
  // a limit that fits the target type.
  static uint64_t UintValue(const json& v, const std::string& path, uint64_t max) {
    if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) {
      Fail(path, "expected an unsigned integer");
    }
    uint64_t value = v.get<uint64_t>();
    if (value > max) Fail(path, "greater than " + std::to_string(max));
    return value;
  }

 private:
  const json& m_value;
  std::string m_path;
  std::set<std::string> m_used;
};

// "phys": [{"attachedType", "attachedIndex", "linkRate"}] (attachedType 255:
// nothing attached) and "reportedPhyCount", a count the reply gives instead
// of the list's size.
PhyList ReadPhys(Obj& o) {
  // Works on the caller's Obj, which may be a drive or an enclosure's processor, and leaves Finish
  // to that caller because the object holds other members too.
  PhyList list;
  const json& phys = o.Arr("phys");
  for (size_t i = 0; i < phys.size(); ++i) {
    Obj p(phys[i], o.PathOf("phys") + "/" + std::to_string(i));
    PhyLink phy;
    phy.attachedType = uint8_t(p.Uint("attachedType", 0xFF, 0xFF));
    phy.attachedIndex = uint16_t(p.Uint("attachedIndex", 0, 0xFFFF));
    phy.linkRate = uint8_t(p.Uint("linkRate", 0, 0xFF));
    p.Finish();
    list.phys.push_back(phy);
  }
  // The count is taken as given and is not compared with the list, so a reply may claim 8 phys
  // while 2 are listed. Without the member the field keeps its own default.
  if (o.Has("reportedPhyCount")) list.reportedCount = int32_t(o.Uint("reportedPhyCount", 0, 0xFFFF));
  return list;
}

// The size is compared in bytes: 16 digits make 8 bytes. The bytes keep the order in which they
// are written, the first pair of digits becoming wwid[0].
Wwid ParseWwid(const std::string& text, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ParseHex(text, bytes) || bytes.size() != 8) Fail(path, "expected 16 hexadecimal digits");
  Wwid wwid{};
  std::copy(bytes.begin(), bytes.end(), wwid.begin());
  return wwid;
}

// Callers usually pass a generated address as the fallback. Since arguments are evaluated before
// the call, the generator advances even when the member is present, so spelling out one address
// does not shift the ones generated after it.
Wwid WwidMember(Obj& o, const std::string& key, const Wwid& fallback) {
  if (!o.Has(key)) return fallback;
  return ParseWwid(o.Str(key, ""), o.PathOf(key));
}

// Makes a field of exactly 16 bytes, cutting longer text and filling shorter text with blanks on
// the right: a 5-byte name gets 11 blanks.
std::string Pad16(const std::string& text) {
  std::string padded = text.substr(0, 16);
  padded.resize(16, ' ');
  return padded;
}

// Identities made up for what a scenario leaves out. Deterministic, so a
// scenario always yields the same estate.
class Generator {
 public:
  // The kind goes into the fourth byte and the counter into the last four, most significant byte
  // first. The first call with kind 1 gives 57 A5 E0 01 00 00 00 01. The counter is shared by the
  // kinds, so a following call with kind 2 ends in 02 and not in 01.
  Wwid NextWwid(uint8_t kind) {
    uint64_t value = 0x57A5E00000000000ull | (uint64_t(kind) << 32) | ++m_counter;
    Wwid wwid{};
    for (int i = 0; i < 8; ++i) wwid[size_t(i)] = uint8_t(value >> (56 - 8 * i));
    return wwid;
  }
  // One counter serves every prefix: PCTLR000001 may be followed by SIMD000002. The number is
  // padded to at least six digits. Adding a call anywhere changes the default serial numbers made
  // after it.
  std::string NextSerial(const char* prefix) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%06u", prefix, ++m_serials);
    return text;
  }

 private:
  uint32_t m_counter = 0;
  uint32_t m_serials = 0;
};

// Builds the code name a model has in the vendor table and takes the first row with that name
// whose key starts with a digit. Rows with other keys are passed over, so the decimal conversion
// gets text that begins with a number.
uint32_t SubsystemIdOfModel(const std::string& model, const std::string& path) {
  std::string name = "ATTR_VALUE_CONTROLLER_NAME_" + model;
  for (const VendorTables::ControllerModelRow& row : VendorTables::kControllerModelRows) {
    if (name == row.codeName && row.key[0] >= '0' && row.key[0] <= '9') {
      return uint32_t(std::strtoul(row.key, nullptr, 10));
    }
  }
  Fail(path, "no controller model \"" + model + "\" with a PCI subsystem id in the model table");
}

// The caller sets its default slot and PCI bus in location beforehand, because both are used as
// fallbacks here. The members "location" and "pci" are independent and may be given alone;
// bladeSlot sits beside them in the owner's object and not inside "location".
void ReadLocation(Obj& o, Location& location) {
  if (const json* value = o.Child("location")) {
    Obj l(*value, o.PathOf("location"));
    std::string kind = l.Str("kind", "slot");
    if (kind == "slot") {
      location.kind = 1;
    } else if (kind == "full") {
      location.kind = 0;
    } else {
      Fail(l.PathOf("kind"), "expected \"slot\" or \"full\"");
    }
    location.slot = uint16_t(l.Uint("slot", location.slot, 0xFFFF));
    location.cabinet = uint16_t(l.Uint("cabinet", 0, 0xFFFF));
    location.cell = uint16_t(l.Uint("cell", 0, 0xFFFF));
    location.ioCabinet = uint16_t(l.Uint("ioCabinet", 0, 0xFFFF));
    location.ioBay = uint16_t(l.Uint("ioBay", 0, 0xFFFF));
    location.ioChassis = uint16_t(l.Uint("ioChassis", 0, 0xFFFF));
    l.Finish();
  }
  if (const json* value = o.Child("pci")) {
    Obj p(*value, o.PathOf("pci"));
    location.pciDomain = uint16_t(p.Uint("domain", 0, 0xFFFF));
    location.pciBus = uint8_t(p.Uint("bus", location.pciBus, 0xFF));
    location.pciDevice = uint8_t(p.Uint("device", 0, 0xFF));
    location.pciFunction = uint8_t(p.Uint("function", 0, 0xFF));
    p.Finish();
  }
  location.bladeSlot = uint16_t(o.Uint("bladeSlot", 255, 0xFFFF));
}

// Without a "host" member the result still carries the default LUN and disk number. The set of
// extent numbers belongs to the caller, which thereby decides how far a number has to be unique;
// ReadLogicalExtras passes a fresh set for one logical drive.
HostVolume ReadHost(Obj& owner, uint8_t defaultLun, std::set<uint32_t>& extentNumbers) {
  HostVolume host;
  host.lun = defaultLun;
  host.disk = defaultLun;
  const json* value = owner.Child("host");
  if (value == nullptr) return host;
  Obj h(*value, owner.PathOf("host"));
  host.accessName = h.Str("accessName", "", 23);
  host.inUse = h.Bool("inUse", false);
  host.bus = uint8_t(h.Uint("bus", 0, 0xFF));
  host.target = uint8_t(h.Uint("target", 0, 0xFF));
  host.lun = uint8_t(h.Uint("lun", defaultLun, 0xFF));
  host.disk = uint8_t(h.Uint("disk", defaultLun, 0xFF));
  const json& extents = h.Arr("extents");
  for (size_t i = 0; i < extents.size(); ++i) {
    Obj e(extents[i], h.PathOf("extents") + "/" + std::to_string(i));
    DiskExtent extent;
    // The position is only a default and can collide with a number given explicitly: in
    // [{"number": 1, ...}, {...}] the second extent also defaults to 1 and is refused.
    extent.number = uint32_t(e.Uint("number", i, 0xFFFFFFFF));
    if (!extentNumbers.insert(extent.number).second) {
      Fail(e.PathOf("number"), "extent number used twice");
    }
    extent.startBytes = e.Uint("startBytes", 1048576, UINT64_MAX);
    extent.lengthBytes = e.RequiredUint("lengthBytes", UINT64_MAX);
    extent.mountPoint = e.Str("mountPoint", "", 515);
    e.Finish();
    host.extents.push_back(extent);
  }
  h.Finish();
  return host;
}

// What a RAID level's name means for BuildConfig. The flag grouped tells ReadArrays whether the
// level takes parity groups.
struct RaidChoice {
  uint8_t faultTolerance;
  uint8_t distribution;
  bool grouped;
};

// Names are matched exactly, so " 5" or "RAID5" is refused. Levels 1 and 10 are the same choice,
// as are 1TMZ and 10TMZ; 50 and 60 share the fault tolerance of 5 and 6 and differ in the
// distribution value and in being grouped.
RaidChoice ParseRaid(const std::string& text, const std::string& path) {
  if (text == "0") return {kRaid0, 2, false};
  if (text == "1" || text == "10") return {kRaidMirror, 2, false};
  if (text == "1TMZ" || text == "10TMZ") return {kRaidTripleMirror, 2, false};
  if (text == "4") return {kRaid4, 2, false};
  if (text == "5") return {kRaid5, 2, false};
  if (text == "50") return {kRaid5, 7, true};
  if (text == "51") return {kRaid51, 2, false};
  if (text == "6") return {kRaid6, 2, false};
  if (text == "60") return {kRaid6, 7, true};
  Fail(path, "unknown RAID level \"" + text + "\"");
}

// A single Reader serves a whole estate, because its counters for addresses, serial numbers,
// signatures and slots have to run on from one controller or storage system to the next for the
// defaults to stay distinct.
class Reader {
 public:
  // Reads from the owner's own object, so the configuration members stand beside those of the
  // controller or storage system, and the owner calls Finish. The order of the steps matters:
  // drives come before whatever names them, enclosure processors are numbered after drives and
  // tapes, and expanders after the processors.
  void ReadConfiguration(Obj& o, Configuration& config, uint16_t maxLogical, uint16_t maxPhysical,
                         const std::string& serialPrefix) {
    // The counter moves even when a signature is given, so later defaults do not depend on it. The
    // first default is 0x5E1C0001. Arrays need the signature for their configuration blocks, which
    // is why it is read first.
    config.signature = uint32_t(o.Uint("signature", 0x5E1C0000u + m_signatures++, 0xFFFFFFFF));
    ReadEnclosures(o, config);
    ReadDrives(o, config, maxPhysical, serialPrefix);
    ReadTapes(o, config, maxPhysical);
    NumberEnclosureProcessors(o, config, maxPhysical);
    ReadExpanders(o, config, maxPhysical);
    ReadArrays(o, config, maxLogical, maxPhysical);
    ReadLogicalDrives(o, config, maxLogical, maxPhysical);
    const json& spares = o.Arr("activeSpares");
    for (size_t i = 0; i < spares.size(); ++i) {
      Obj s(spares[i], o.PathOf("activeSpares") + "/" + std::to_string(i));
      uint16_t drive = uint16_t(s.RequiredUint("drive", 0xFFFF));
      uint16_t spare = uint16_t(s.RequiredUint("spare", 0xFFFF));
      // Both ends must exist in this configuration. Whether the drive belongs to an array with
      // that spare is not checked here.
      if (!config.FindDrive(drive) || !config.FindDrive(spare))
        Fail(s.Path(), "names a drive that does not exist");
      config.activeSpares[drive] = spare;
      s.Finish();
    }
    const json& off = o.Arr("cacheOff");
    for (size_t i = 0; i < off.size(); ++i) {
      // The numbers are compared with the controller's limit only and not with the logical drives
      // read above, so an entry may name a number that has no logical drive.
      if (!off[i].is_number_unsigned() || off[i].get<uint64_t>() >= maxLogical)
        Fail(o.PathOf("cacheOff") + "/" + std::to_string(i), "expected a logical drive number");
      config.cacheOff.insert(uint16_t(off[i].get<uint64_t>()));
    }
    config.cacheOffForAll = o.Bool("cacheOffForAll", false);
    config.cacheConfigurationFlags = uint8_t(o.Uint("cacheConfigurationFlags", 0, 0x06));
    if (const json* value = o.Child("cacheSplit")) {
      Obj split(*value, o.PathOf("cacheSplit"));
      // Once a split is given both halves are required; without the member both sizes keep the
      // defaults of Configuration.
      config.readCacheSize = int32_t(split.RequiredUint("read", 0xFFFF));
      config.writeCacheSize = int32_t(split.RequiredUint("write", 0xFFFF));
      split.Finish();
    }
  }

  // Reads a controller in the host (remote false) or one inside a storage system (remote true). A
  // remote one needs neither model nor subsystem id, gets no default ports and no configuration of
  // its own, and has paths. Since "paths" is asked for only when remote, a local controller that
  // has it is refused.
  Controller ReadController(const json& value, const std::string& path, bool remote) {
    Obj o(value, path);
    Controller c;
    c.model = o.Str("model", "", 64);
    // An explicit id wins and the model is then not looked up, which allows a model name the table
    // does not know. The lookup happens only for local controllers without an id.
    if (o.Has("subsystemId")) {
      c.subsystemId = uint32_t(o.Uint("subsystemId", 0, 0xFFFFFFFF));
    } else if (!remote) {
      if (c.model.empty()) Fail(o.PathOf("model"), "missing (or give subsystemId)");
      c.subsystemId = SubsystemIdOfModel(c.model, o.PathOf("model"));
    }
    c.serial = o.Str("serialNumber", m_generator.NextSerial("PCTLR"), 32);
    c.cacheSerial = o.Str("cacheSerialNumber", "", 32);
    c.firmware = o.Str("firmware", "1.00", 4);
    c.optionRomVersion = o.Str("optionRomVersion", c.firmware, 255);
    // Defaults cut to their fields, never inside a character.
    c.hardwareName = o.Str("hardwareName", Utf8Prefix(c.model, 32), 32);
    c.accessId = o.Str("accessId", Utf8Prefix(c.serial, 16), 16);
    // Slots are counted over local and remote controllers alike, starting at 1, and the default
    // bus follows from the slot: the first controller gets slot 1 and bus 3. Both have to be set
    // before ReadLocation, which takes them as fallbacks.
    c.location.slot = uint16_t(m_slots++);
    c.location.pciBus = uint8_t(2 + c.location.slot);
    ReadLocation(o, c.location);
    c.cacheMB = uint16_t(o.Uint("cacheMB", 512, 0xFFFF));
    // The default follows the cache size read just above: a controller with cacheMB 0 gets no
    // battery, any other gets one.
    c.batteries = uint8_t(o.Uint("batteries", c.cacheMB ? 1 : 0, 0xFF));
    c.maxLogicalDrives = uint16_t(o.Uint("maxLogicalDrives", 64, 0xFFFE));
    c.maxPhysicalDrives = uint16_t(o.Uint("maxPhysicalDrives", 128, 0x1000));
    if (c.maxLogicalDrives == 0) Fail(o.PathOf("maxLogicalDrives"), "must be at least 1");
    // The limits are settled before the configuration is read, since they bound the drive numbers
    // and the layout of the configuration blocks. Changing a limit in a scenario can therefore
    // make its blocks unreadable or its drive numbers too large.
    if (c.maxPhysicalDrives < 8) Fail(o.PathOf("maxPhysicalDrives"), "must be at least 8");
    c.sas = o.Bool("sas", true);
    c.mirrorPairInfo = o.Bool("mirrorPairInfo", true);
    c.lockupCode = uint16_t(o.Uint("lockupCode", 0, 0xFFFF));
    const json& ports = o.Arr("ports");
    for (size_t i = 0; i < ports.size(); ++i) {
      Obj p(ports[i], o.PathOf("ports") + "/" + std::to_string(i));
      Port port;
      port.name = p.Str("name", "", 2);
      if (port.name.empty()) Fail(p.PathOf("name"), "missing");
      port.external = p.Bool("external", false);
      port.sasAddress = WwidMember(p, "sasAddress", m_generator.NextWwid(0x01));
      p.Finish();
      c.ports.push_back(port);
    }
    // Default ports appear only if the list is absent or empty. These addresses are drawn from the
    // generator only in this case, so listing ports may change addresses generated further on.
    if (c.ports.empty() && !remote) {
      c.ports.push_back(Port{"1I", false, m_generator.NextWwid(0x01)});
      c.ports.push_back(Port{"2I", false, m_generator.NextWwid(0x01)});
    }
    if (const json* r = o.Child("redundancy")) {
      Obj ro(*r, o.PathOf("redundancy"));
      c.redundancy.supportedModes = uint8_t(ro.Uint("supportedModes", 0, 0xFF));
      c.redundancy.currentMode = uint8_t(ro.Uint("currentMode", 0, 0xFF));
      c.redundancy.status = uint8_t(ro.Uint("status", 0, 0xFF));
      c.redundancy.failureReason = uint8_t(ro.Uint("failureReason", 0, 0xFF));
      c.redundancy.slotFlags = uint8_t(ro.Uint("slotFlags", 0, 0xFF));
      c.redundancy.linkedSerial = ro.Str("linkedSerialNumber", "", 32);
      c.redundancy.moreSlotFlags = uint16_t(ro.Uint("moreSlotFlags", 0, 0xFFFF));
      c.redundancy.lunOwnership = ro.Uint("lunOwnership", 0, UINT64_MAX);
      ro.Finish();
    }
    if (const json* st = o.Child("state")) {
      Obj so(*st, o.PathOf("state"));
      c.state.cacheBoardPresent = so.Bool("cacheBoardPresent", true);
      // Bounded by the cache size, so cacheMB has to be read before the state.
      c.state.nonBatteryBackedMB = uint16_t(so.Uint("nonBatteryBackedMB", 0, c.cacheMB));
      c.state.failedBatteries = uint16_t(so.Uint("failedBatteries", 0, 0xFFFF));
      c.state.cacheDisabled = uint8_t(so.Uint("cacheDisabled", 0, 2));
      c.state.cacheDisableCode = uint16_t(so.Uint("cacheDisableCode", 0, 0xFFFF));
      c.state.hbaMode = so.Bool("hbaMode", false);
      c.state.predictiveSpareRebuild = so.Bool("predictiveSpareRebuild", false);
      c.state.driveWriteCache = so.Bool("driveWriteCache", true);
      c.state.driveWriteCacheFixed = so.Bool("driveWriteCacheFixed", false);
      c.state.noBatteryWriteCacheSupported = so.Bool("noBatteryWriteCacheSupported", false);
      c.state.waitForCacheRoomSupported = so.Bool("waitForCacheRoomSupported", false);
      c.state.splitCache = so.Bool("splitCache", false);
      c.state.multiPath = so.Bool("multiPath", false);
      c.state.advancedExpansion = so.Bool("advancedExpansion", true);
      c.state.multipleParityGroups = so.Bool("multipleParityGroups", true);
      so.Finish();
    }
    // The factory record is put in place first and stays unless the settings replace it. The
    // parameter block, in contrast, is assigned only from the settings here.
    c.surfaceSettings = FactorySurfaceSettings();
    if (const json* st = o.Child("settings")) {
      Obj so(*st, o.PathOf("settings"));
      // The length is compared with the factory block, so a shorter or longer one is refused even
      // if its digits are valid. ParseHex fills c.parameters directly; that is harmless on
      // failure, because the whole reading is then abandoned.
      if (so.Has("parameters") && (!ParseHex(so.Str("parameters", "", 1024), c.parameters) ||
                                   c.parameters.size() != FactoryParameters().size())) {
        Fail(so.PathOf("parameters"), "expected the hexadecimal 512-byte parameter block");
      }
      c.mnpDelay = uint16_t(so.Uint("mnpDelay", 60, 1440));
      c.surfaceDelay = uint16_t(so.Uint("surfaceDelay", 30, 300));
      // "" for a controller without the surface-analysis settings record.
      if (so.Has("surfaceSettings") &&
          (!ParseHex(so.Str("surfaceSettings", "", 128), c.surfaceSettings) ||
           (!c.surfaceSettings.empty() && c.surfaceSettings.size() != FactorySurfaceSettings().size()))) {
        Fail(so.PathOf("surfaceSettings"), "expected the hexadecimal 64-byte settings record or \"\"");
      }
      so.Finish();
    }
    if (const json* so = o.Child("serialOutput")) {
      std::string why;
      // These readers report through a text and a return value instead of throwing; the result is
      // turned into a Failure here so that it carries a path like the others.
      if (!ReadSerialOutput(*so, c.serialOutput, why)) Fail(o.PathOf("serialOutput"), why);
    }
    if (const json* pm = o.Child("performanceMonitoring")) {
      std::string why;
      if (!ReadPerformanceMonitoring(*pm, c.monitoring, why)) Fail(o.PathOf("performanceMonitoring"), why);
    }
    if (remote) {
      const json& paths = o.Arr("paths");
      for (size_t i = 0; i < paths.size(); ++i) {
        Obj p(paths[i], o.PathOf("paths") + "/" + std::to_string(i));
        RemotePath remotePath;
        std::string host = p.Str("host", "", 32);
        size_t colon = host.find(':');
        // Without a colon find gives npos and the kind becomes the whole text; the npos test in
        // the condition below then refuses it, even for a bare "hba".
        remotePath.hostKind = host.substr(0, colon);
        if (colon == std::string::npos ||
            (remotePath.hostKind != "fibre" && remotePath.hostKind != "controller" &&
             remotePath.hostKind != "hba")) {
          Fail(p.PathOf("host"), "expected \"fibre:N\", \"controller:N\" or \"hba:N\"");
        }
        char* end = nullptr;
        remotePath.hostIndex = uint32_t(std::strtoul(host.c_str() + colon + 1, &end, 10));
        // The first test refuses a colon with no number behind it, the second any text after the
        // number: "hba:" and "hba:1x" both fail, "hba:1" gives index 1.
        if (end == host.c_str() + colon + 1 || *end != '\0') Fail(p.PathOf("host"), "expected a host index");
        remotePath.port = uint8_t(p.Uint("port", 0, 0xFF));
        remotePath.target = uint8_t(p.Uint("target", i, 0xFF));
        // The default depends on the kind of host: 4 on a fibre path, 3 on the two others.
        remotePath.busType = uint8_t(p.Uint("busType", remotePath.hostKind == "fibre" ? 4 : 3, 4));
        // morePorts and activePath are asked for only inside this branch, so giving them without
        // externalLun ends in the unknown-member error of Finish.
        if (p.Child("externalLun") != nullptr) {
          if (remotePath.hostKind != "controller") Fail(p.PathOf("externalLun"), "only on a controller path");
          remotePath.externalLun = int16_t(p.Uint("externalLun", 0, 0xFF));
          const json& more = p.Arr("morePorts");
          if (more.size() > 7) Fail(p.PathOf("morePorts"), "at most 7 further ports");
          for (size_t k = 0; k < more.size(); ++k) {
            Obj m(more[k], p.PathOf("morePorts") + "/" + std::to_string(k));
            RemotePath::MorePort port;
            port.port = uint8_t(m.Uint("port", 0, 0xFF));
            port.failed = m.Bool("failed", false);
            m.Finish();
            remotePath.morePorts.push_back(port);
          }
          // Position 0 is the path itself and 1 onwards are the further ports, so with two further
          // ports the values 0 to 2 are accepted.
          remotePath.activePath = uint8_t(p.Uint("activePath", 0, more.size()));
        }
        p.Finish();
        c.paths.push_back(remotePath);
        // Whether the host exists cannot be told here, since the Reader does not hold the estate's
        // adapter lists. The index is queued with its path and ReadEstateFrom checks it once the
        // lists are complete.
        m_pathChecks.push_back({p.PathOf("host"), remotePath.hostKind, remotePath.hostIndex});
      }
    } else {
      c.config = std::make_shared<Configuration>();
      // Comes last because it needs the limits read above, and before o.Finish because it asks for
      // members of the same object.
      ReadConfiguration(o, *c.config, c.maxLogicalDrives, c.maxPhysicalDrives, "SIMD");
    }
    o.Finish();
    return c;
  }

  // The system's configuration is read before its controllers, which then all point to that one
  // object: a change made through one controller is seen through the others.
  void ReadStorageSystem(const json& value, const std::string& path, StorageSystem& system) {
    Obj o(value, path);
    std::string product = o.Str("productId", "", 16);
    if (product.empty()) Fail(o.PathOf("productId"), "missing");
    system.productId = Pad16(product);
    system.vendorId = o.Str("vendorId", "VELKA", 8);
    system.chassisSerial = o.Str("chassisSerialNumber", m_generator.NextSerial("CHSS"), 32);
    std::string box = o.Str("boxProductId", "", 16);
    system.boxProductId = box.empty() ? "" : Pad16(box);
    system.wwid = WwidMember(o, "wwid", m_generator.NextWwid(0x03));
    // Assigned only when given, so that an address left out stays distinguishable from one that
    // was named.
    if (o.Has("enclosureAddress")) system.enclosureAddress = WwidMember(o, "enclosureAddress", Wwid{});
    if (o.Has("tbmAddress")) {
      const std::string text = o.Str("tbmAddress", "", 15);
      unsigned a = 0, b = 0, c = 0, d = 0;
      char end = 0;
      if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 ||
          c > 255 || d > 255)
        Fail(o.PathOf("tbmAddress"), "expected an IPv4 address such as 10.0.0.5");
      system.tbmAddress = std::array<uint8_t, 4>{uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)};
    }
    uint16_t maxLogical = uint16_t(o.Uint("maxLogicalDrives", 64, 0xFFFE));
    uint16_t maxPhysical = uint16_t(o.Uint("maxPhysicalDrives", 128, 0x1000));
    if (maxLogical == 0) Fail(o.PathOf("maxLogicalDrives"), "must be at least 1");
    if (maxPhysical < 8) Fail(o.PathOf("maxPhysicalDrives"), "must be at least 8");
    system.config = std::make_shared<Configuration>();
    ReadConfiguration(o, *system.config, maxLogical, maxPhysical, "SSDR");
    const json& controllers = o.Arr("controllers");
    for (size_t i = 0; i < controllers.size(); ++i) {
      Controller c = ReadController(controllers[i], o.PathOf("controllers") + "/" + std::to_string(i), true);
      c.productId = system.productId;
      // The system's limits replace whatever the controller's own object gave, because the shared
      // configuration was read and laid out with them.
      c.maxLogicalDrives = maxLogical;
      c.maxPhysicalDrives = maxPhysical;
      c.config = system.config;
      system.controllers.push_back(std::move(c));
    }
    if (system.controllers.empty()) Fail(o.PathOf("controllers"), "a storage system needs a controller");
    const json& hosts = o.Arr("hosts");
    for (size_t i = 0; i < hosts.size(); ++i) {
      Obj h(hosts[i], o.PathOf("hosts") + "/" + std::to_string(i));
      KnownHost host;
      // The address made up here is also copied into the host attribute below, so the two agree by
      // default.
      host.wwn = WwidMember(h, "wwn", m_generator.NextWwid(0x05));
      host.idTail = WwidMember(h, "idTail", Wwid{});
      host.connectionName = h.Str("connectionName", "", 16);
      host.inTable = h.Bool("inTable", true);
      host.hostMode = uint8_t(h.Uint("hostMode", 0, 0xFF));
      host.loggedIn = h.Bool("loggedIn", true);
      host.port = uint8_t(h.Uint("port", 0, 1));
      h.Finish();
      system.access.hosts.push_back(host);
      // The host attributes start as the hosts the system knows.
      HostAttribute attribute;
      attribute.mode = host.hostMode;
      std::copy(host.wwn.begin(), host.wwn.end(), attribute.wwpn.begin());
      attribute.alias = host.connectionName;
      system.access.hostAttributes.push_back(attribute);
    }
    const std::string lock = o.Str("lock", "none", 16);
    if (lock == "thisHost") {
      system.lock = LockHolder::kThisHost;
    } else if (lock == "otherHost") {
      system.lock = LockHolder::kOtherHost;
    } else if (lock != "none") {
      Fail(o.PathOf("lock"), "expected \"none\", \"thisHost\" or \"otherHost\"");
    }
    // Has to follow the hosts: ReadAccess clears the host attributes they seeded if the access
    // member brings its own list. Read the other way round, the seeded ones would be added to the
    // list from the file.
    if (const json* access = o.Child("access")) ReadAccess(Obj(*access, o.PathOf("access")), system.access);
    if (const json* modules = o.Child("modules")) {
      ReadBoxModules(Obj(*modules, o.PathOf("modules")), system.modules);
    }
    o.Finish();
  }

  // {"fans": [{"alarms", "fault"}...], "powerSupplies", "voltageRegulators",
  // "temperatureSensors"}: a kind left out has none.
  void ReadBoxModules(Obj o, BoxModules& modules) {
    const struct {
      const char* key;
      std::vector<BoxModule>* list;
    } kinds[] = {{"fans", &modules.fans},
                 {"powerSupplies", &modules.powerSupplies},
                 {"voltageRegulators", &modules.voltageRegulators},
                 {"temperatureSensors", &modules.temperatureSensors}};
    for (const auto& kind : kinds) {
      // Clearing comes before the list is read, so a kind that is left out ends up empty rather
      // than keeping default modules.
      kind.list->clear();
      const json& list = o.Arr(kind.key);
      if (list.size() > 8) Fail(o.PathOf(kind.key), "at most 8 modules");
      for (size_t i = 0; i < list.size(); ++i) {
        Obj m(list[i], o.PathOf(kind.key) + "/" + std::to_string(i));
        BoxModule module;
        module.alarms = m.Bool("alarms", true);
        module.fault = m.Bool("fault", false);
        m.Finish();
        kind.list->push_back(module);
      }
    }
    o.Finish();
  }

  // A host reference waiting to be checked: where it stands in the document, which list it points
  // into, and the zero-based position there.
  struct PathCheck {
    std::string path;
    std::string kind;
    uint32_t index;
  };
  const std::vector<PathCheck>& PathChecks() const { return m_pathChecks; }
  Generator& Gen() { return m_generator; }

 private:
  // The state form's access list and host attributes; they replace the ones
  // the hosts seeded.
  static void ReadAccess(Obj a, AccessControl& access) {
    access.enforced = a.Bool("enforced", false);
    access.managementKey = a.Str("managementKey", "", 8);
    access.generation = uint32_t(a.Uint("generation", 0, 0xFFFFFFFF));
    access.hostGeneration = uint32_t(a.Uint("hostGeneration", 0, 0xFFFFFFFF));
    access.acl.clear();
    const json& acl = a.Arr("acl");
    for (size_t i = 0; i < acl.size(); ++i) {
      Obj e(acl[i], a.PathOf("acl") + "/" + std::to_string(i));
      AclEntry entry;
      entry.identifierType = uint8_t(e.Uint("identifierType", 1, 1));
      entry.protocol = uint8_t(e.Uint("protocol", 0, 0x0F));
      std::vector<uint8_t> id;
      if (!ParseHex(e.Str("id", std::string(32, '0'), 32), id) || id.size() != 16)
        Fail(e.PathOf("id"), "expected 32 hexadecimal digits");
      std::copy(id.begin(), id.end(), entry.id.begin());
      entry.grantAll = e.Bool("grantAll", false);
      const json& luns = e.Arr("luns");
      for (size_t l = 0; l < luns.size(); ++l)
        entry.luns.push_back(
            uint16_t(Obj::UintValue(luns[l], e.PathOf("luns") + "/" + std::to_string(l), 0x3FFF)));
      e.Finish();
      access.acl.push_back(entry);
    }
    if (a.Has("hostAttributes")) {
      access.hostAttributes.clear();
      const json& hosts = a.Arr("hostAttributes");
      for (size_t i = 0; i < hosts.size(); ++i) {
        Obj h(hosts[i], a.PathOf("hostAttributes") + "/" + std::to_string(i));
        HostAttribute host;
        host.mode = uint8_t(h.Uint("mode", 0, 0xFF));
        host.status = uint8_t(h.Uint("status", 0, 0xFF));
        host.wwpn = WwidMember(h, "wwpn", Wwid{});
        host.alias = h.Str("alias", "", 16);
        host.lunOffset = uint32_t(h.Uint("lunOffset", 0, 0xFFFFFFFF));
        h.Finish();
        access.hostAttributes.push_back(host);
      }
    }
    a.Finish();
  }

  // Enclosures are read first but get no drive number yet; NumberEnclosureProcessors fills in
  // sepNumber once the drives and tapes are known.
  void ReadEnclosures(Obj& o, Configuration& config) {
    const json& enclosures = o.Arr("enclosures");
    for (size_t i = 0; i < enclosures.size(); ++i) {
      Obj e(enclosures[i], o.PathOf("enclosures") + "/" + std::to_string(i));
      Enclosure enclosure;
      enclosure.port = e.Str("port", "1I", 2);
      // Default boxes count from 1 in list order, whatever the port: a second enclosure gets box 2
      // even if it hangs on another port.
      enclosure.box = uint8_t(e.Uint("box", i + 1, 0xFF));
      enclosure.bays = uint8_t(e.Uint("bays", 12, 0xFF));
      enclosure.vendor = e.Str("vendor", "VELKA", 8);
      enclosure.product = e.Str("product", "BASTRION 12LFF", 16);
      enclosure.firmware = e.Str("firmware", "1.00", 4);
      enclosure.serial = e.Str("serialNumber", m_generator.NextSerial("ENCL"), 40);
      enclosure.external = e.Bool("external", false);
      // Must come after port and box are read, since further paths take those as their defaults.
      ReadEnvironment(e, enclosure);
      enclosure.boxed = e.Bool("boxed", true);
      enclosure.asicRevision = uint8_t(e.Uint("asicRevision", 0, 25));
      if (e.Has("sepWwid")) enclosure.sepWwid = WwidMember(e, "sepWwid", Wwid{});
      if (const json* processor = e.Child("processor")) {
        Obj sep(*processor, e.PathOf("processor"));
        enclosure.sepPhys = ReadPhys(sep);
        enclosure.savedConfigurationMode = uint8_t(sep.Uint("savedConfigurationMode", 0, 7));
        enclosure.configurationMode = uint8_t(sep.Uint("configurationMode", 0, 7));
        sep.Finish();
      }
      e.Finish();
      config.enclosures.push_back(enclosure);
    }
  }

  // The fallback runs through the same comparison, so a default that is not among the allowed
  // values would be reported as an error of the scenario. Str limits the text to 16 bytes, which
  // bounds any value added to a list.
  static std::string OneOf(Obj& o, const std::string& key, const std::string& fallback,
                           std::initializer_list<const char*> allowed) {
    std::string text = o.Str(key, fallback, 16);
    for (const char* a : allowed) {
      if (text == a) return text;
    }
    Fail(o.PathOf(key), "not an allowed value");
  }

  // The box's environment and further domains (Enclosure.cpp).
  static void ReadEnvironment(Obj& e, Enclosure& enclosure) {
    enclosure.fans = OneOf(e, "fans", "ok", {"ok", "degraded", "failed", ""});
    enclosure.powerSupplies = OneOf(e, "powerSupplies", "redundant", {"redundant", "degraded", "single"});
    enclosure.temperature = OneOf(e, "temperature", "ok", {"ok", "warning", "critical", ""});
    const json& paths = e.Arr("morePaths");
    if (paths.size() > 7) Fail(e.PathOf("morePaths"), "at most 7 further paths");
    for (size_t k = 0; k < paths.size(); ++k) {
      Obj p(paths[k], e.PathOf("morePaths") + "/" + std::to_string(k));
      Enclosure::Path path;
      path.port = p.Str("port", enclosure.port, 2);
      path.box = uint8_t(p.Uint("box", enclosure.box, 0xFF));
      path.failed = p.Bool("failed", false);
      p.Finish();
      enclosure.morePaths.push_back(path);
    }
    // Like the active path of a remote controller: 0 is the enclosure's own port and box, and 1 to
    // the number of further paths selects one of those.
    enclosure.activePath = uint8_t(e.Uint("activePath", 0, paths.size()));
    enclosure.cablingNotRecommended = e.Bool("cablingNotRecommended", false);
  }

  // Expanders take the drive numbers after the enclosure processors.
  void ReadExpanders(Obj& o, Configuration& config, uint16_t maxPhysical) {
    uint32_t next = 0;
    for (const PhysicalDrive& drive : config.drives) next = std::max<uint32_t>(next, drive.number + 1u);
    for (const TapeDrive& tape : config.tapes) next = std::max<uint32_t>(next, tape.number + 1u);
    for (const Enclosure& enclosure : config.enclosures)
      next = std::max<uint32_t>(next, enclosure.sepNumber + 1u);
    const json& expanders = o.Arr("expanders");
    for (size_t i = 0; i < expanders.size(); ++i) {
      Obj x(expanders[i], o.PathOf("expanders") + "/" + std::to_string(i));
      Expander expander;
      if (next >= maxPhysical) Fail(x.Path(), "no drive number left for an expander");
      expander.number = uint16_t(next++);
      // The scenario counts enclosures from 1 and uses 0 for none, while the field is a zero-based
      // index with -1 for none: 2 becomes 1 and 0 becomes -1. The limit keeps the index below
      // inside the list.
      expander.enclosure = int32_t(x.Uint("enclosure", 0, config.enclosures.size())) - 1;
      const Enclosure* home =
          expander.enclosure >= 0 ? &config.enclosures[size_t(expander.enclosure)] : nullptr;
      expander.vendor = x.Str("vendor", "VELKA", 8);
      expander.product = x.Str("product", "SAS EXPANDER", 16);
      expander.firmware = x.Str("firmware", "2.10", 8);
      expander.sasAddress = WwidMember(x, "sasAddress", m_generator.NextWwid(0x05));
      expander.port = x.Str("port", home != nullptr ? home->port : "1I", 2);
      expander.box = uint8_t(x.Uint("box", home != nullptr ? home->box : 0, 0xFF));
      x.Finish();
      config.expanders.push_back(expander);
    }
  }

  // The prefix only shapes default serial numbers and differs between controllers and storage
  // systems. Drives are appended in list order, while their numbers may be given freely as long as
  // they are unique and below the limit.
  void ReadDrives(Obj& o, Configuration& config, uint16_t maxPhysical, const std::string& serialPrefix) {
    const json& drives = o.Arr("physicalDrives");
    for (size_t i = 0; i < drives.size(); ++i) {
      std::string path = o.PathOf("physicalDrives") + "/" + std::to_string(i);
      Obj d(drives[i], path);
      PhysicalDrive drive;
      drive.number = uint16_t(d.Uint("number", i, maxPhysical - 1u));
      // Compares with the drives read so far, so an explicit number can collide with a later
      // default: if the first drive is given number 1, the second one defaults to 1 and is
      // refused.
      if (config.FindDrive(drive.number)) Fail(d.PathOf("number"), "drive number used twice");
      std::string interface = d.Str("interface", "SAS", 8);
      if (interface == "SAS") {
        drive.interface = DriveInterface::kSas;
      } else if (interface == "SATA") {
        drive.interface = DriveInterface::kSata;
      } else {
        Fail(d.PathOf("interface"), "expected \"SAS\" or \"SATA\"");
      }
      std::string media = d.Str("media", "rotating", 16);
      if (media != "rotating" && media != "solidState")
        Fail(d.PathOf("media"), "expected \"rotating\" or \"solidState\"");
      drive.solidState = media == "solidState";
      // The default speed follows the media first and the interface second: 1 for solid state,
      // 10000 for rotating SAS and 7200 for rotating SATA.
      uint32_t defaultRpm = drive.solidState ? 1 : (drive.interface == DriveInterface::kSas ? 10000 : 7200);
      drive.rpm = uint32_t(d.Uint("rpm", defaultRpm, 0xFFFFFFFF));
      drive.blocks = d.Uint("blocks", 1172123568ull, 1ull << 48);
      // This lower bound is what lets ReadArrays subtract 0x8000 blocks from the smallest drive
      // without wrapping: the least that remains is 1048576 - 32768 = 1015808 blocks.
      if (drive.blocks < 0x100000) Fail(d.PathOf("blocks"), "smaller than 1048576 blocks");
      bool sas = drive.interface == DriveInterface::kSas;
      drive.vendor = d.Str("vendor", sas ? "VELKA" : "ATA", 8);
      drive.model = d.Str("model", drive.solidState ? "VS480SSD" : (sas ? "VS600SAS" : "VS2000SATA7K"), 40);
      drive.serial = d.Str("serialNumber", m_generator.NextSerial(serialPrefix.c_str()), 40);
      drive.firmware = d.Str("firmware", "VS01", 8);
      drive.wwid = WwidMember(d, "wwid", m_generator.NextWwid(0x02));
      drive.port = d.Str("port", "1I", 2);
      drive.box = uint8_t(d.Uint("box", 1, 0xFF));
      drive.bay = uint8_t(d.Uint("bay", i + 1, 0xFF));
      std::string state = d.Str("state", "ok", 16);
      if (state == "ok") {
        drive.state = DriveState::kOk;
      } else if (state == "failed") {
        drive.state = DriveState::kFailed;
      } else if (state == "removed") {
        drive.state = DriveState::kRemoved;
      } else {
        Fail(d.PathOf("state"), "expected \"ok\", \"failed\" or \"removed\"");
      }
      // A drive that is not ok gets a reason by default, so it does not look failed without a
      // cause; a reason can also be given for a drive that is ok.
      drive.failureReason = uint8_t(d.Uint("failureReason", drive.state == DriveState::kOk ? 0 : 0x0B, 0xFF));
      drive.phys = ReadPhys(d);
      drive.blockLength = uint16_t(d.Uint("blockLength", 512, 4096));
      if (drive.blockLength % 512 != 0) Fail(d.PathOf("blockLength"), "expected a multiple of 512");
      drive.logicalPerPhysical = uint8_t(d.Uint("logicalPerPhysical", 1, 64));
      drive.risBlocks = uint32_t(d.Uint("risBlocks", 0x8000, 0xFFFFFFFF));
      HealthError health;
      // Stops at the first reader that fails, so health describes that one error. The readers are
      // handed values settled above, such as solidState, blocks and the drive itself, and
      // therefore have to come after them.
      if (!ReadDriveWear(d.Child("wear"), d.PathOf("wear"), drive.solidState, drive.wear, health) ||
          !ReadDriveErase(d.Child("erase"), d.PathOf("erase"), drive.blocks, drive.erase, health) ||
          !ReadDriveRis(d.Child("ris"), d.PathOf("ris"), drive, health))
        Fail(health.path, health.what);
      d.Finish();
      config.drives.push_back(drive);
    }
  }

  void ReadTapes(Obj& o, Configuration& config, uint16_t maxPhysical) {
    const json& tapes = o.Arr("tapeDrives");
    uint16_t next = 0;
    for (const PhysicalDrive& drive : config.drives)
      next = std::max<uint16_t>(next, uint16_t(drive.number + 1));
    for (size_t i = 0; i < tapes.size(); ++i) {
      Obj t(tapes[i], o.PathOf("tapeDrives") + "/" + std::to_string(i));
      TapeDrive tape;
      // The default counts from the drives and does not look at tapes numbered by hand. After
      // drives 0 to 3, a first tape given number 5 collides with the second one's default, 4 + 1 =
      // 5, and the scenario is refused.
      tape.number = uint16_t(t.Uint("number", next + i, maxPhysical - 1u));
      bool clash = config.FindDrive(tape.number) != nullptr ||
                   std::any_of(config.tapes.begin(), config.tapes.end(),
                               [&](const TapeDrive& other) { return other.number == tape.number; });
      if (clash) Fail(t.PathOf("number"), "drive number used twice");
      tape.vendor = t.Str("vendor", "VELKA", 8);
      tape.model = t.Str("model", "LTO-6 TAPE", 16);
      tape.serial = t.Str("serialNumber", m_generator.NextSerial("TAPE"), 40);
      tape.firmware = t.Str("firmware", "J5DW", 4);
      tape.port = t.Str("port", "1I", 2);
      tape.box = uint8_t(t.Uint("box", 1, 0xFF));
      tape.bay = uint8_t(t.Uint("bay", 0, 0xFF));
      tape.tapeBootCapable = t.Bool("tapeBootCapable", tape.vendor == "VELKA" || tape.vendor == "DRUMMEL");
      // The boot mode is dropped without an error if the tape cannot boot, so the capability has
      // to be read first.
      tape.bootMode = t.Bool("bootMode", false) && tape.tapeBootCapable;
      t.Finish();
      config.tapes.push_back(tape);
    }
  }

  // Enclosure processors take the drive numbers after the drives and tapes.
  void NumberEnclosureProcessors(Obj& o, Configuration& config, uint16_t maxPhysical) {
    uint32_t next = 0;
    for (const PhysicalDrive& drive : config.drives) next = std::max<uint32_t>(next, drive.number + 1u);
    for (const TapeDrive& tape : config.tapes) next = std::max<uint32_t>(next, tape.number + 1u);
    for (Enclosure& enclosure : config.enclosures) {
      if (next >= maxPhysical)
        Fail(o.PathOf("enclosures"), "no drive number left for an enclosure processor");
      enclosure.sepNumber = uint16_t(next++);
    }
  }

  // Checks a list of drive numbers against the configuration and returns them as a set, so the
  // order in the scenario has no influence. An absent member gives an empty set; whether that is
  // acceptable is up to the caller.
  DriveSet DriveList(Obj& o, const std::string& key, const Configuration& config) {
    DriveSet set;
    const json& list = o.Arr(key);
    for (size_t i = 0; i < list.size(); ++i) {
      std::string path = o.PathOf(key) + "/" + std::to_string(i);
      uint16_t number = uint16_t(Obj::UintValue(list[i], path, 0xFFFF));
      if (!config.FindDrive(number)) Fail(path, "no physical drive " + std::to_string(number));
      if (!set.insert(number).second) Fail(path, "drive listed twice");
    }
    return set;
  }

  // Lays logical drives out on an array one behind the other and produces the same kind of
  // configuration block that ReadLogicalDrives takes ready-made. The offset is counted in blocks
  // on one drive, while drive.blocks is the capacity over all data drives.
  void ReadArrays(Obj& o, Configuration& config, uint16_t maxLogical, uint16_t maxPhysical) {
    const json& arrays = o.Arr("arrays");
    for (size_t a = 0; a < arrays.size(); ++a) {
      Obj ao(arrays[a], o.PathOf("arrays") + "/" + std::to_string(a));
      DriveSet data = DriveList(ao, "drives", config);
      DriveSet spares = DriveList(ao, "spares", config);
      if (data.empty()) Fail(ao.PathOf("drives"), "an array needs drives");
      uint64_t smallest = UINT64_MAX;
      // Every member counts only as much as the smallest one, since a strip row takes the same
      // space on each drive. The lookup cannot give null, because DriveList has checked the
      // numbers.
      for (uint16_t d : data) smallest = std::min(smallest, config.FindDrive(d)->blocks);
      uint64_t offset = 0;
      uint64_t usable = smallest - 0x8000;
      const json& lds = ao.Arr("logicalDrives");
      if (lds.empty()) Fail(ao.PathOf("logicalDrives"), "an array needs a logical drive");
      for (size_t i = 0; i < lds.size(); ++i) {
        std::string path = ao.PathOf("logicalDrives") + "/" + std::to_string(i);
        Obj l(lds[i], path);
        // The lowest free number serves as the default. If all numbers are taken it equals
        // maxLogical, which is beyond the limit, and Uint reports the member as missing.
        uint16_t number = NextLogicalNumber(config);
        number = uint16_t(l.Uint("number", number, maxLogical - 1u));
        if (config.logicalDrives.count(number)) Fail(l.PathOf("number"), "logical drive number used twice");
        RaidChoice raid = ParseRaid(l.Str("raid", "0", 8), l.PathOf("raid"));
        NewLogicalDrive drive;
        drive.faultTolerance = raid.faultTolerance;
        drive.distributionMode = raid.distribution;
        drive.data = data;
        drive.spares = spares;
        drive.stripBlocks = uint16_t(l.Uint("stripBlocks", 512, 0x8000));
        if (drive.stripBlocks == 0) Fail(l.PathOf("stripBlocks"), "must not be 0");
        uint16_t n = uint16_t(data.size());
        if (raid.grouped) {
          drive.parityGroups = uint8_t(l.Uint("parityGroups", 2, 0xFF));
        } else if (l.Has("parityGroups")) {
          Fail(l.PathOf("parityGroups"), "only RAID 50 and 60 have parity groups");
        }
        // The number of drives' worth of capacity left after redundancy. It depends on the parity
        // groups, so those are read first.
        uint16_t dataDrives =
            DataDriveCount(drive.faultTolerance, n, drive.distributionMode, drive.parityGroups);
        drive.consumedDrives = uint16_t(n - dataDrives);
        // A result of zero or one larger than the array means that the level and the drive count
        // do not go together. This also keeps room below from being computed with a useless count.
        if (dataDrives == 0 || dataDrives > n) Fail(l.PathOf("raid"), "does not fit the array's drive count");
        if (l.Has("dataOffset")) {
          const uint64_t at = l.Uint("dataOffset", offset, UINT64_MAX);
          // A gap before the logical drive is allowed, stepping back is not. The space skipped is
          // lost to this array, since later logical drives start behind this one.
          if (at < offset) Fail(l.PathOf("dataOffset"), "overlaps the logical drive before it");
          offset = at;
        }
        if (offset >= usable) Fail(path, "no room left on the array");
        // Rounds down to whole strips on one drive, then multiplies. With 1172123568 blocks,
        // offset 0 and strips of 512, 1172090800 usable blocks become 2289239 strips or 1172090368
        // blocks, and with three data drives the room is 3516271104 blocks.
        uint64_t room = (usable - offset) / drive.stripBlocks * drive.stripBlocks * dataDrives;
        drive.blocks = l.Uint("blocks", room, UINT64_MAX);
        if (drive.blocks == 0 || drive.blocks > room) {
          Fail(l.PathOf("blocks"),
               "does not fit the room left on the array (" + std::to_string(room) + " blocks)");
        }
        drive.dataOffset = offset;
        LogicalDrive logical;
        logical.number = number;
        logical.config = BuildConfig(drive, config.signature, uint16_t(config.drives.size()), maxPhysical);
        // Runs before CheckConfig, because it may change flag bits inside the block, and the check
        // should see the block as it will be kept.
        ReadLogicalExtras(l, logical, number);
        l.Finish();
        // The estate as it stands: a data drive may have failed since.
        std::string refusal = CheckConfig(config, number, logical.config, maxPhysical, CheckMode::kLoad);
        if (!refusal.empty()) Fail(path, refusal);
        // The next one starts right behind it, as a controller places it.
        const ConfigView placed = DecodeConfig(logical.config, maxPhysical);
        offset = placed.dataOffset + placed.blocksPerDrive;
        // Stored only after every check and after placed has been taken from the block, since the
        // move empties logical. Being in the map is also what makes NextLogicalNumber skip the
        // number for the next one.
        config.logicalDrives[number] = std::move(logical);
      }
      ao.Finish();
    }
  }

  // Takes logical drives whose configuration block is given as bytes. They come after the arrays,
  // so a number used by an array is refused here. The number itself is required, because nothing
  // in this function derives it from the block.
  void ReadLogicalDrives(Obj& o, Configuration& config, uint16_t maxLogical, uint16_t maxPhysical) {
    const json& lds = o.Arr("logicalDrives");
    for (size_t i = 0; i < lds.size(); ++i) {
      std::string path = o.PathOf("logicalDrives") + "/" + std::to_string(i);
      Obj l(lds[i], path);
      uint16_t number = uint16_t(l.RequiredUint("number", maxLogical - 1u));
      if (config.logicalDrives.count(number)) Fail(l.PathOf("number"), "logical drive number used twice");
      LogicalDrive logical;
      logical.number = number;
      // A controller takes blocks of up to 64 KiB: 128 Ki hexadecimal digits.
      if (!ParseHex(l.Str("configBlock", "", 2 * 0x10000), logical.config) ||
          logical.config.size() < StructBlock::SizeOf("LOGICAL_DRIVE_CONFIG")) {
        Fail(l.PathOf("configBlock"), "expected the hexadecimal configuration block (at least 512 bytes)");
      }
      ReadLogicalExtras(l, logical, number);
      if (l.Has("originalConfigBlock")) {
        if (!ParseHex(l.Str("originalConfigBlock", "", 2 * 0x10000), logical.originalConfig) ||
            logical.originalConfig.size() < StructBlock::SizeOf("LOGICAL_DRIVE_CONFIG")) {
          Fail(l.PathOf("originalConfigBlock"),
               "expected the hexadecimal configuration block (at least 512 bytes)");
        }
        // originalData was filled by ReadLogicalExtras just above, so the two calls cannot change
        // places. An original block without originalDrives is refused, as is one that decodes to a
        // different set of drives.
        if (logical.originalData.empty() ||
            DecodeConfig(logical.originalConfig, maxPhysical).data != logical.originalData) {
          Fail(l.PathOf("originalConfigBlock"), "its data drives are not the originalDrives");
        }
      }
      l.Finish();
      if (DecodeConfig(logical.config, maxPhysical).assignedDrives == 0)
        Fail(path, "the block configures no drives");
      // Checked against the logical drives accepted so far, and before the new one joins them, so
      // it is not compared with itself. Later entries are checked against this one in turn.
      std::string refusal = CheckConfig(config, number, logical.config, maxPhysical, CheckMode::kLoad);
      if (!refusal.empty()) Fail(path, refusal);
      config.logicalDrives[number] = std::move(logical);
    }
  }

  // The members that both ways of describing a logical drive have in common. logical.config must
  // already hold a complete block, since its size per drive is read and two of its flag fields may
  // be changed here.
  void ReadLogicalExtras(Obj& l, LogicalDrive& logical, uint16_t number) {
    logical.label = l.Str("label", "", 64);
    // A rebuild onto the active spares goes on from the start.
    logical.rebuildBlocks = l.Uint("rebuildBlocksLeft", 0, UINT64_MAX);
    if (l.Has("uniqueId")) {
      std::vector<uint8_t> id;
      if (!ParseHex(l.Str("uniqueId", ""), id) || id.size() != 16)
        Fail(l.PathOf("uniqueId"), "expected 32 hexadecimal digits");
      std::copy(id.begin(), id.end(), logical.uniqueId.begin());
    } else {
      // The made-up id is a 0x60 byte, seven bytes of the first address and all eight of the
      // second, for example 60 A5 E0 06 00 00 00 09 57 A5 E0 07 00 00 00 0A. The addresses are
      // drawn only if no id is given, so giving one shifts addresses generated later.
      Wwid high = m_generator.NextWwid(0x06);
      Wwid low = m_generator.NextWwid(0x07);
      logical.uniqueId[0] = 0x60;  // NAA 6: registered extended
      std::copy(high.begin() + 1, high.end(), logical.uniqueId.begin() + 1);
      std::copy(low.begin(), low.end(), logical.uniqueId.begin() + 8);
    }
    if (l.Has("cacheParameters") &&
        (!ParseHex(l.Str("cacheParameters", "", 1024), logical.cacheParameters) ||
         logical.cacheParameters.size() != StructBlock::SizeOf("LU_CACHE_CREATE"))) {
      Fail(l.PathOf("cacheParameters"), "expected the hexadecimal 512-byte SSD cache block");
    }
    if (const json* stats = l.Child("cacheStatistics")) {
      std::string why;
      if (!ReadSsdCacheStatistics(*stats, logical.cacheStatistics, why))
        Fail(l.PathOf("cacheStatistics"), why);
    }
    std::set<uint32_t> extents;
    logical.host = ReadHost(l, uint8_t(number), extents);
    if (const json* value = l.Child("parityInitialization")) {
      Obj p(*value, l.PathOf("parityInitialization"));
      logical.parityInitQueued = p.Bool("queued", false);
      // The default is 2 to the power of 30 blocks and is not tied to the size of the logical
      // drive.
      logical.parityInitBlocks = p.Uint("blocksLeft", 1ull << 30, UINT64_MAX);
      logical.parityInitBlocksPerSecond = p.Uint("blocksPerSecond", 0, UINT64_MAX);
      p.Finish();
    }
    // A transformation or erase starts with the scenario; by default it has
    // every block of each drive still to do.
    const uint64_t perDrive = std::max<uint64_t>(DecodeConfig(logical.config, 128).blocksPerDrive, 1);
    if (const json* value = l.Child("expanding")) {
      Obj e(*value, l.PathOf("expanding"));
      logical.expandQueued = e.Bool("queued", false);
      logical.expandBlocks = e.Uint("blocksLeft", perDrive, UINT64_MAX);
      if (logical.expandBlocks == 0) Fail(e.PathOf("blocksLeft"), "must not be 0");
      e.Finish();
    }
    if (const json* value = l.Child("erasing")) {
      Obj e(*value, l.PathOf("erasing"));
      logical.eraseQueued = e.Bool("queued", false);
      logical.erasePattern = uint8_t(e.Uint("pattern", 1, 3));
      logical.eraseCompleted = e.Bool("completed", false);
      // A completed erase has nothing left, and blocksLeft is then not even asked for: giving both
      // makes Finish refuse it as an unknown member.
      logical.eraseBlocks = logical.eraseCompleted ? 0 : e.Uint("blocksLeft", perDrive, UINT64_MAX);
      if (!logical.eraseCompleted && logical.eraseBlocks == 0) Fail(e.PathOf("blocksLeft"), "must not be 0");
      e.Finish();
    }
    // The bit is only ever added. False or an absent member leaves a bit that is already set in a
    // given configuration block as it is.
    if (l.Bool("ioBypass", false)) {
      // The accelerated I/O path of a solid-state volume: bit 0x08 of bMoreUnitFlags.
      StructBlock block("LOGICAL_DRIVE_CONFIG", logical.config.data(), logical.config.size());
      block.Put("bMoreUnitFlags", block.Get("bMoreUnitFlags") | 0x08);
    }
    logical.expandFailure = uint8_t(l.Uint("expandFailure", 0, 0xFF));
    logical.mediaExchanged = l.Bool("mediaExchanged", false);
    const json& original = l.Arr("originalDrives");
    for (size_t i = 0; i < original.size(); ++i) {
      // Unlike the drives of an array these are not looked up in the configuration, and a number
      // listed twice is simply held once.
      logical.originalData.insert(uint16_t(
          Obj::UintValue(original[i], l.PathOf("originalDrives") + "/" + std::to_string(i), 0xFFFF)));
    }
    // The original layout is held exactly while one is named (a state file
    // written after its transformation finished may still carry the bit).
    {
      StructBlock block("LOGICAL_DRIVE_CONFIG", logical.config.data(), logical.config.size());
      const uint64_t flags = block.Get("bConfigurationFlags");
      // Only bit 0x02 changes and the others are kept: 0x41 becomes 0x43 when original drives are
      // named, and 0x43 goes back to 0x41 when none are. It has to follow the loop that fills
      // originalData.
      block.Put("bConfigurationFlags", logical.originalData.empty() ? flags & ~uint64_t(0x02) : flags | 0x02);
    }
  }

  // Finds the lowest free number, filling gaps: with 0, 1 and 3 taken it gives 2. It knows no
  // limit; the caller compares the result with maxLogical.
  static uint16_t NextLogicalNumber(const Configuration& config) {
    uint16_t number = 0;
    while (config.logicalDrives.count(number)) ++number;
    return number;
  }

  Generator m_generator;
  // Added to the base of the default signatures; it starts at 1 and runs over all configurations
  // of the estate.
  uint32_t m_signatures = 1;
  uint32_t m_slots = 1;
  // Filled while remote controllers are read and worked off by ReadEstateFrom through PathChecks.
  std::vector<PathCheck> m_pathChecks;
};

// The library's settings start from the values already in the structure; version falls back to the
// one found there, the others to the defaults given here.
void ReadLibrary(const json& value, const std::string& path, LibrarySettings& library) {
  Obj o(value, path);
  library.version = o.Str("version", library.version, 31);
  library.ready = o.Bool("ready", true);
  library.romVariablesSupported = o.Bool("romVariablesSupported", true);
  library.localRemoteKinds = o.Bool("localRemoteKinds", true);
  library.busRescanAllowed = uint32_t(o.Uint("busRescanAllowed", 1, 1));
  library.clockRate = uint32_t(o.Uint("clockRate", 1, 3600));
  // Uint has only an upper limit, so the lower one needs a check of its own.
  if (library.clockRate == 0) Fail(o.PathOf("clockRate"), "expected a rate of 1 to 3600");
  const json& ipl = o.Arr("iplDevices");
  for (size_t i = 0; i < ipl.size(); ++i) {
    Obj d(ipl[i], o.PathOf("iplDevices") + "/" + std::to_string(i));
    LibrarySettings::IplDevice device;
    device.type = uint16_t(d.Uint("type", 0, 0xFFFF));
    device.description = d.Str("description", "", 64);
    d.Finish();
    library.iplDevices.push_back(device);
  }
  if (library.iplDevices.size() > 32) Fail(o.PathOf("iplDevices"), "more than 32 devices");
  // Scenarios name the variables as members; state files list them, since a
  // name need not be UTF-8 text.
  if (const json* vars = o.Child("romVariables")) {
    const std::string path = o.PathOf("romVariables");
    // Shared by both forms of the variables. Name and data have separate paths because in the list
    // form they are separate members, while in the object form both errors point to the same one.
    auto add = [&](const std::string& name, const json& data, const std::string& namePath,
                   const std::string& dataPath) {
      if (name.empty() || name.size() > 256 || name.find('\0') != std::string::npos)
        Fail(namePath, "expected a name of 1 to 256 bytes without a zero byte");
      std::vector<uint8_t> bytes;
      if (!data.is_string() || !ParseHex(data.get<std::string>(), bytes))
        Fail(dataPath, "expected hexadecimal text");
      if (bytes.size() > 65536) Fail(dataPath, "longer than 65536 bytes");
      // Duplicates can only come from the list form, as ParseDocument has already refused a member
      // repeated in an object. The names are compared as bytes after decoding, so a text name and
      // the same name in hex form clash.
      if (!library.romVariables.emplace(name, bytes).second) Fail(namePath, "variable given twice");
    };
    if (vars->is_object()) {
      for (const auto& item : vars->items())
        add(item.key(), item.value(), path + "/" + item.key(), path + "/" + item.key());
    } else if (vars->is_array()) {
      for (size_t i = 0; i < vars->size(); ++i) {
        Obj v((*vars)[i], path + "/" + std::to_string(i));
        const std::string name = v.Str("name", "", 256);
        const json* data = v.Child("data");
        // Child is used instead of Str because the data has no limit of 256 bytes and must be
        // plain hexadecimal text; add checks both the kind and the size.
        if (data == nullptr) Fail(v.PathOf("data"), "missing");
        add(name, *data, v.PathOf("name"), v.PathOf("data"));
        v.Finish();
      }
    } else {
      Fail(path, "expected an object or an array");
    }
  }
  o.Finish();
}

// Fills an estate that is expected to be empty, since the lists are only appended to. The sections
// are read in a fixed order that does not follow the document; because generated identities come
// from running counters, changing that order would change the identities of existing scenarios.
void ReadEstateFrom(const json& document, Estate& estate) {
  Obj root(document, "");
  Reader reader;
  if (const json* origin = root.Child("scenario")) {
    Obj o(*origin, "/scenario");
    estate.origin.source = o.Str("source", "", 4096);
    estate.origin.digest = o.Str("digest", "", 16);
    std::vector<uint8_t> digest;
    // The digest must be 8 bytes in hexadecimal, the size ScenarioDigest produces. With a
    // "scenario" member present it is effectively required, since the default does not pass this
    // check; it is not compared with any text here.
    if (!ParseHex(estate.origin.digest, digest) || digest.size() != 8)
      Fail(o.PathOf("digest"), "expected 16 hexadecimal digits");
    o.Finish();
  }
  if (const json* library = root.Child("library")) ReadLibrary(*library, "/library", estate.library);
  const json& controllers = root.Arr("controllers");
  for (size_t i = 0; i < controllers.size(); ++i) {
    estate.controllers.push_back(
        reader.ReadController(controllers[i], "/controllers/" + std::to_string(i), false));
  }
  const json& fibre = root.Arr("fibreAdapters");
  for (size_t i = 0; i < fibre.size(); ++i) {
    Obj o(fibre[i], "/fibreAdapters/" + std::to_string(i));
    FibreAdapter adapter;
    adapter.subsystemId = uint32_t(o.Uint("subsystemId", 0x7A5E0B00u, 0xFFFFFFFF));
    adapter.serial = o.Str("serialNumber", reader.Gen().NextSerial("FCA"), 63);
    adapter.firmware = o.Str("firmware", "2.02", 255);
    adapter.optionRomVersion = o.Str("optionRomVersion", "1.10", 255);
    // Default places for fibre adapters start at slot 20 and bus 0x40, and for host bus adapters
    // at slot 30 and bus 0x60, apart from the controllers that count up from slot 1. They are set
    // first so that ReadLocation can use them as fallbacks.
    adapter.location.slot = uint16_t(20 + i);
    adapter.location.pciBus = uint8_t(0x40 + i);
    ReadLocation(o, adapter.location);
    adapter.nodeWwn = WwidMember(o, "nodeWwn", reader.Gen().NextWwid(0x04));
    adapter.portWwn = WwidMember(o, "portWwn", reader.Gen().NextWwid(0x04));
    o.Finish();
    estate.fibreAdapters.push_back(adapter);
  }
  const json& hbas = root.Arr("hostBusAdapters");
  for (size_t i = 0; i < hbas.size(); ++i) {
    Obj o(hbas[i], "/hostBusAdapters/" + std::to_string(i));
    HostBusAdapter adapter;
    adapter.subsystemId =
        uint32_t(o.Uint("subsystemId", VendorTables::kHostBusAdapterFirstSubsystemId, 0xFFFFFFFF));
    adapter.serial = o.Str("serialNumber", reader.Gen().NextSerial("HBA"), 63);
    adapter.firmware = o.Str("firmware", "3.10", 255);
    adapter.optionRomVersion = o.Str("optionRomVersion", "3.10", 255);
    adapter.location.slot = uint16_t(30 + i);
    adapter.location.pciBus = uint8_t(0x60 + i);
    ReadLocation(o, adapter.location);
    const json& devices = o.Arr("csmiDevices");
    for (size_t k = 0; k < devices.size(); ++k) {
      Obj d(devices[k], o.PathOf("csmiDevices") + "/" + std::to_string(k));
      CsmiDevice device;
      std::string type = d.Str("type", "end", 16);
      if (type == "end") {
        device.deviceType = 0x10;
      } else if (type == "enclosure") {
        device.deviceType = 0x0D;
      } else if (type == "expander") {
        device.deviceType = 0x20;
      } else {
        Fail(d.PathOf("type"), "expected \"end\", \"enclosure\" or \"expander\"");
      }
      device.port = uint8_t(d.Uint("port", 0, 0xFF));
      device.sasAddress = WwidMember(d, "sasAddress", reader.Gen().NextWwid(0x05));
      device.groupByte = uint8_t(d.Uint("groupByte", 0, 0xFF));
      device.attachedSasAddress = WwidMember(d, "attachedSasAddress", Wwid{});
      device.phy = uint8_t(d.Uint("phy", k, 0xFF));
      // The identity members are asked for only for an enclosure, so giving a vendor or product
      // for another type is refused. The serial counter also moves only in this case.
      if (device.deviceType == 0x0D) {
        Enclosure identity;
        identity.vendor = d.Str("vendor", "VELKA", 8);
        // By default a model of the maker's table whose processors offer zoning.
        std::string model = VendorTables::kZoningEnclosures[VendorTables::kZoningEnclosureCount - 1];
        // The trailing blanks that fill the table entry are cut off. For an entry of blanks only
        // the search gives npos, and adding 1 wraps to 0, which leaves an empty name.
        identity.product = d.Str("product", model.substr(0, model.find_last_not_of(' ') + 1), 16);
        identity.firmware = d.Str("firmware", "1.00", 4);
        identity.serial = d.Str("serialNumber", reader.Gen().NextSerial("SBX"), 40);
        identity.bays = uint8_t(d.Uint("bays", 24, 0xFF));
        device.enclosure = identity;
      }
      d.Finish();
      adapter.csmiDevices.push_back(device);
    }
    o.Finish();
    estate.hostBusAdapters.push_back(adapter);
  }
  const json& systems = root.Arr("storageSystems");
  for (size_t i = 0; i < systems.size(); ++i) {
    StorageSystem system;
    reader.ReadStorageSystem(systems[i], "/storageSystems/" + std::to_string(i), system);
    estate.storageSystems.push_back(std::move(system));
  }
  // Configurations are numbered by their place, which the state file keeps;
  // the names of their units are made from it (UnitName).
  if (estate.controllers.size() + estate.storageSystems.size() > 0xFFFF)
    Fail("/controllers", "at most 65535 controllers and storage systems");
  // Numbered from 1, controllers first and storage systems behind them: two controllers and one
  // system get 1, 2 and 3. The limit checked above keeps the number within 16 bits. The
  // controllers of a system share its configuration and thus its unit.
  uint32_t unit = 0;
  for (Controller& c : estate.controllers) c.config->unit = uint16_t(++unit);
  for (StorageSystem& s : estate.storageSystems) s.config->unit = uint16_t(++unit);
  // Done after the adapters, controllers and storage systems are all in place, so a path may name
  // any of them. The last branch stands for "controller", the one kind left that ReadController
  // lets through.
  for (const Reader::PathCheck& check : reader.PathChecks()) {
    size_t count = check.kind == "fibre" ? estate.fibreAdapters.size()
                   : check.kind == "hba" ? estate.hostBusAdapters.size()
                                         : estate.controllers.size();
    if (check.index >= count) Fail(check.path, "no such host");
  }
  const json& others = root.Arr("otherControllers");
  for (size_t i = 0; i < others.size(); ++i) {
    Obj o(others[i], "/otherControllers/" + std::to_string(i));
    OtherController other;
    if (const json* pci = o.Child("pci")) {
      Obj p(*pci, o.PathOf("pci"));
      other.pciBus = uint8_t(p.Uint("bus", 0, 0xFF));
      other.pciDevice = uint8_t(p.Uint("device", 0, 0xFF));
      other.pciFunction = uint8_t(p.Uint("function", 0, 0xFF));
      p.Finish();
    }
    other.description = o.Str("description", "", 80);
    other.deviceName = o.Str("deviceName", "", 80);
    other.subsystemId = uint32_t(o.Uint("subsystemId", 0, 0xFFFFFFFF));
    other.valid = o.Bool("valid", true);
    const json& drives = o.Arr("drives");
    for (size_t k = 0; k < drives.size(); ++k) {
      Obj d(drives[k], o.PathOf("drives") + "/" + std::to_string(k));
      OtherDrive drive;
      std::string interface = d.Str("interface", "SAS", 8);
      if (interface == "SAS") {
        drive.interfaceKind = 1;
      } else if (interface == "SATA") {
        drive.interfaceKind = 2;
      } else {
        Fail(d.PathOf("interface"), "expected \"SAS\" or \"SATA\"");
      }
      // The interface name gives a first value, 1 or 2, and the number may override it with any
      // byte. The default vendor and the longest serial number below follow the final number and
      // not the name.
      drive.interfaceKind = uint8_t(d.Uint("interfaceKind", drive.interfaceKind, 0xFF));
      drive.peripheralType = uint8_t(d.Uint("peripheralType", 0, 0x1F));
      drive.characteristicsPage = d.Bool("characteristicsPage", true);
      std::string media = d.Str("media", "rotating", 16);
      if (media != "rotating" && media != "solidState")
        Fail(d.PathOf("media"), "expected \"rotating\" or \"solidState\"");
      drive.solidState = media == "solidState";
      drive.blocks = d.Uint("blocks", 1172123568ull, 1ull << 48);
      drive.blockLength = uint32_t(d.Uint("blockLength", 512, 65536));
      if (drive.blockLength < 512 || drive.blockLength % 512 != 0)
        Fail(d.PathOf("blockLength"), "expected a multiple of 512");
      drive.vendor = d.Str("vendor", drive.interfaceKind == 1 ? "VELKA" : "ATA", 8);
      drive.model = d.Str("model", "OM1000SAS", 40);
      // A SAS unit serial number page may be longer than ATA's 20 characters.
      drive.serial =
          d.Str("serialNumber", reader.Gen().NextSerial("OTHD"), drive.interfaceKind == 1 ? 255 : 20);
      drive.firmware = d.Str("firmware", "OM0C", 8);
      drive.wwid = WwidMember(d, "wwid", reader.Gen().NextWwid(0x08));
      HealthError health;
      if (!ReadDriveWear(d.Child("wear"), d.PathOf("wear"), drive.solidState, drive.wear, health))
        Fail(health.path, health.what);
      d.Finish();
      other.drives.push_back(drive);
    }
    o.Finish();
    estate.otherControllers.push_back(other);
  }
  // Last of all, so that a misspelt section is refused after every known one has been asked for.
  root.Finish();
}

}  // namespace

// Turns pairs of digits in either case into bytes, "5A" giving 5 * 16 + 10 = 90. Empty text
// succeeds with no bytes, so callers that need a size check it themselves. Text of odd length
// leaves bytes untouched, while a bad digit leaves the bytes decoded before it; the result counts
// only on success.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = digit(text[i]);
    int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(uint8_t(high * 16 + low));
  }
  return true;
}

// Returns false with error set to the source, the path and the reason; error is not written on
// success. The text is parsed completely before estate is touched, so a syntax error or a
// duplicate member leaves the old estate in place, while a later error leaves it partly filled.
bool ReadEstate(const std::string& text, const std::string& source, Estate& estate, std::string& error) {
  try {
    json document;
    try {
      document = ParseDocument(text);
    } catch (const json::exception& e) {
      // Syntax errors, and numbers beyond what a double holds.
      error = source + ": (document): not valid JSON: " + e.what();
      return false;
    }
    // Discards what the caller's estate held, since ReadEstateFrom only appends to the lists.
    estate = Estate{};
    ReadEstateFrom(document, estate);
  } catch (const Failure& failure) {
    error = source + ": " + (failure.path.empty() ? "/" : failure.path) + ": " + failure.what;
    return false;
  } catch (const std::exception& e) {
    // Other standard exceptions, such as running out of memory, become an error text as well and
    // do not reach the caller.
    error = source + ": (document): " + e.what();
    return false;
  }
  return true;
}

// The digest follows the bytes of the text and not its meaning, so a changed blank or line end
// gives another one. It detects differences but is no cryptographic hash.
std::string ScenarioDigest(const std::string& text) {
  uint64_t hash = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
  // Exclusive or first, then the multiplication, which wraps modulo 2 to the power of 64. The
  // unsigned loop variable keeps bytes from 0x80 up from being sign-extended into the upper bits,
  // which would make the result depend on the platform's char.
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
  uint8_t bytes[8];
  // Most significant byte first, so the digits read like the number itself; empty text gives the
  // digits of the start value.
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(hash >> (56 - 8 * i));
  return HexText(bytes, sizeof bytes);
}

// Cuts to at most size bytes and steps back while the first byte cut off is a continuation byte
// (10xxxxxx). For the bytes 61 62 C3 A9 and size 3, text[3] is A9, so size drops to 2 and both
// bytes of the accented letter go.
std::string Utf8Prefix(const std::string& text, size_t size) {
  // Also guards the loop below: past this point text is longer than size, so text[size] exists.
  if (text.size() <= size) return text;
  while (size > 0 && (uint8_t(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

}  // namespace SelkSim
