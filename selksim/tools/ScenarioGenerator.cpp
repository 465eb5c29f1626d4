/*
 * Builds an enlarged estate in memory as JSON, checks it for clashing identities and turns it back
 * into text. The public functions hand a lambda to Run, which makes the estate, passes it through
 * Check and writes the text only if nothing was thrown. Copies are made from snapshots of the
 * base, with numbers moved by multiples of the range the base uses, so that blocks of copies lie
 * side by side. Helpers report trouble by throwing Refusal, so they need no return codes through
 * the recursion; Run turns that into the caller's error string.
 */
#include "selksim/tools/ScenarioGenerator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace SelkSim {

namespace {

using nlohmann::json;

// Raised inside the generator only; the entry points turn it into their error.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Serial numbers stay within what an ATA identify block carries, so that no
// two copies read back alike.
constexpr size_t kSerialLength = 20;

// Members that name a device of their own. References to another device's
// identity (attachedSasAddress, linkedSerialNumber) are rewritten the same
// way but need not be unique.
const char* const kSerialKeys[] = {"serialNumber", "cacheSerialNumber", "chassisSerialNumber"};
const char* const kSerialReferenceKeys[] = {"linkedSerialNumber"};
const char* const kWwidKeys[] = {"wwid", "sasAddress", "sepWwid", "wwn", "nodeWwn", "portWwn"};
const char* const kWwidReferenceKeys[] = {"attachedSasAddress"};

// The array is taken by reference so that its length N comes from the type. Since key is a
// std::string, std::find compares text and not addresses.
template <size_t N>
bool IsOneOf(const std::string& key, const char* const (&keys)[N]) {
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// How one copy renames: a suffix for serial numbers, an amount added to the
// 60 bits of a WWID below its NAA nibble.
struct Renaming {
  std::string serialSuffix;
  uint64_t wwidOffset = 0;
};

std::string NewSerial(const std::string& serial, const Renaming& renaming) {
  std::string renamed = serial + renaming.serialSuffix;
  // With the suffix "-C1" a base serial number may have 17 characters, with "-C10" only 16.
  // Cutting it to fit could make two devices alike, so it is refused.
  if (renamed.size() > kSerialLength) {
    throw Refusal("serial number \"" + serial + "\" has no room for the suffix \"" + renaming.serialSuffix +
                  "\"");
  }
  return renamed;
}

std::string NewWwid(const std::string& wwid, const Renaming& renaming) {
  // std::stoull would also take a sign, a 0x prefix or trailing characters, so the text is checked
  // first. Sixteen hexadecimal digits fit 64 bits, which rules out its range error too.
  if (wwid.size() != 16 || wwid.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    throw Refusal("\"" + wwid + "\" is not 16 hexadecimal digits");
  }
  const uint64_t value = std::stoull(wwid, nullptr, 16);
  constexpr uint64_t kLow = (uint64_t(1) << 60) - 1;
  // The sum is masked to 60 bits, so a carry cannot reach the top digit. Copy 1 of a controller
  // adds 1 << 44, which raises the fifth digit: 5001438000000000 becomes 5001538000000000.
  const uint64_t renamed = (value & ~kLow) | ((value + renaming.wwidOffset) & kLow);
  char text[17];
  // Leading zeros keep the 16 digits that a second pass through here would demand. Letters come
  // out in upper case, whatever the base used.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(renamed));
  return text;
}

// Renames every serial number and WWID in the subtree, references included.
void RenameIdentities(json& value, const Renaming& renaming) {
  if (value.is_array()) {
    for (json& element : value) RenameIdentities(element, renaming);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    // A listed key counts only when its value is a string; other values under it are searched like
    // any other member.
    if (it->is_string() && (IsOneOf(key, kSerialKeys) || IsOneOf(key, kSerialReferenceKeys))) {
      *it = NewSerial(it->get<std::string>(), renaming);
    } else if (it->is_string() && (IsOneOf(key, kWwidKeys) || IsOneOf(key, kWwidReferenceKeys))) {
      *it = NewWwid(it->get<std::string>(), renaming);
    } else {
      RenameIdentities(*it, renaming);
    }
  }
}

// The JSON parser stores non-negative integers as unsigned, so a negative number, a fraction or a
// quoted number is refused here. Later plain get<uint64_t>() calls on the same members rely on
// this check.
uint64_t Number(const json& object, const char* key, const std::string& where) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) {
    throw Refusal(where + " has no \"" + key + "\" number");
  }
  return found->get<uint64_t>();
}

json Parse(const std::string& text) {
  // The last argument turns off exceptions: bad syntax yields a discarded value, which gets the
  // same refusal as valid JSON that is not an object.
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw Refusal("the base is not a JSON object");
  return parsed;
}

json& Controllers(json& estate) {
  // On a missing key, operator[] inserts null, which then fails the array test.
  json& controllers = estate["controllers"];
  if (!controllers.is_array() || controllers.empty()) throw Refusal("the base has no controllers");
  return controllers;
}

// The smallest and largest value of controllers' member group/key, when any
// controller gives one.
bool Span(const json& controllers, const char* group, const char* key, uint64_t& low, uint64_t& high) {
  bool any = false;
  for (const json& controller : controllers) {
    const auto object = controller.find(group);
    if (object == controller.end() || !object->contains(key)) continue;
    const uint64_t value = Number(*object, key, std::string("a controller's \"") + group + "\"");
    // The first value found sets both ends, so the zeros the caller starts with do not widen the
    // range.
    low = any ? std::min(low, value) : value;
    high = any ? std::max(high, value) : value;
    any = true;
  }
  return any;
}

// Reads the number unchecked, because Multiply has already run Span, and with it Number, over the
// same member of the same controllers. A controller without the member stays without it.
void Shift(json& controller, const char* group, const char* key, uint64_t by, uint64_t max) {
  const auto object = controller.find(group);
  if (object == controller.end() || !object->contains(key)) return;
  const uint64_t value = (*object)[key].get<uint64_t>() + by;
  if (value > max)
    throw Refusal(std::string("\"") + group + "/" + key + "\" would pass " + std::to_string(max));
  (*object)[key] = value;
}

json Multiply(json estate, unsigned factor) {
  json& controllers = Controllers(estate);
  // A snapshot, because the loop below appends to controllers: walking that array itself would
  // copy the copies and invalidate its iterators.
  const json base = controllers;
  uint64_t busLow = 0, busHigh = 0, slotLow = 0, slotHigh = 0;
  const bool buses = Span(base, "pci", "bus", busLow, busHigh);
  const bool slots = Span(base, "location", "slot", slotLow, slotHigh);
  for (unsigned copy = 1; copy < factor; ++copy) {
    // The controllers of one copy share one renaming, so a reference from one to another, such as
    // attachedSasAddress, names the device copied along with it.
    const Renaming renaming{"-C" + std::to_string(copy), uint64_t(copy) << 44};
    for (json controller : base) {
      RenameIdentities(controller, renaming);
      // Stepping by the width of the base's range keeps the copies apart: buses 3 to 5 become 6 to
      // 8 in copy 1 and 9 to 11 in copy 2.
      if (buses) Shift(controller, "pci", "bus", copy * (busHigh - busLow + 1), 0xFF);
      if (slots) Shift(controller, "location", "slot", copy * (slotHigh - slotLow + 1), 0xFFFF);
      controllers.push_back(std::move(controller));
    }
  }
  return estate;
}

// ---- more drives per controller ----

// Members of a controller that dense copies understand; any other member
// that lists devices is refused rather than copied half-way.
const char* const kCopiedLists[] = {"ports", "enclosures", "physicalDrives", "arrays"};

// Puts the port's position, counted from 1, before the last character of the old name: "1I" at
// index 2 becomes "3I". From index 9 on the name would have three characters and is refused.
std::string NewPortName(const std::string& name, size_t index) {
  std::string renamed = std::to_string(index + 1) + name.substr(name.size() - 1);
  if (name.empty() || renamed.size() > 2)
    throw Refusal("no two-character name for port " + std::to_string(index + 1));
  return renamed;
}

void Densify(json& controller, unsigned factor, const std::string& where) {
  for (auto it = controller.begin(); it != controller.end(); ++it) {
    // The test goes by the member's name and type alone, so even an empty array outside the list
    // is refused.
    if (it->is_array() && !IsOneOf(it.key(), kCopiedLists)) {
      throw Refusal(where + " holds \"" + it.key() + "\", which dense copies do not copy");
    }
  }
  // These are copies of the base's lists; the loops below append to the controller's own lists
  // while reading these.
  const json ports = controller.value("ports", json::array());
  const json enclosures = controller.value("enclosures", json::array());
  const json drives = controller.value("physicalDrives", json::array());
  const json arrays = controller.value("arrays", json::array());
  if (drives.empty()) throw Refusal(where + " has no physical drives");

  // Drive and logical-drive spans are the highest number plus one, as numbering may start at 0;
  // the box span is the highest box itself. With drives 0 to 7 the span is 8, and drive 3 becomes
  // 19 in copy 2.
  uint64_t driveSpan = 0, boxSpan = 0, logicalSpan = 0;
  for (const json& drive : drives) {
    driveSpan = std::max(driveSpan, Number(drive, "number", where + "'s drive") + 1);
    boxSpan = std::max(boxSpan, drive.value("box", uint64_t(1)));
  }
  for (const json& enclosure : enclosures) {
    boxSpan = std::max(boxSpan, Number(enclosure, "box", where + "'s enclosure"));
  }
  for (const json& array : arrays) {
    for (const json& logical : array.value("logicalDrives", json::array())) {
      logicalSpan = std::max(logicalSpan, Number(logical, "number", where + "'s logical drive") + 1);
    }
  }
  // The last copy adds boxSpan * (factor - 1), so this product is the highest box of the result:
  // boxes 1 and 2 with factor 4 reach 8.
  if (boxSpan * factor > 0xFF) throw Refusal(where + ": box numbers would pass 255");

  for (unsigned copy = 1; copy < factor; ++copy) {
    // Suffix and step differ from those in Multiply; here copy 1 turns 5001438000000000 into
    // 5001448000000000. Only the devices below are renamed, while the controller keeps its own
    // identity.
    const Renaming renaming{"-D" + std::to_string(copy), uint64_t(copy) << 40};
    std::map<std::string, std::string> portNames;
    for (size_t p = 0; p < ports.size(); ++p) {
      json port = ports[p];
      const std::string name = port.value("name", "");
      // The index continues after the base's ports: with two ports, copy 1 takes indexes 2 and 3,
      // named 3 and 4. Ports come first because enclosures and drives look up their new names in
      // portNames.
      portNames[name] = NewPortName(name, copy * ports.size() + p);
      port["name"] = portNames[name];
      RenameIdentities(port, renaming);
      controller["ports"].push_back(std::move(port));
    }
    const auto port = [&](const std::string& name) {
      const auto found = portNames.find(name);
      if (found == portNames.end())
        throw Refusal(where + " refers to port \"" + name + "\" it does not have");
      return found->second;
    };
    const uint64_t boxShift = copy * boxSpan;
    for (json enclosure : enclosures) {
      // An enclosure that names no port counts as being on "1I", so the controller must have a
      // port of that name.
      enclosure["port"] = port(enclosure.value("port", "1I"));
      enclosure["box"] = enclosure["box"].get<uint64_t>() + boxShift;
      if (enclosure.contains("paths")) {
        // Each path repeats a port and box of its own; left alone, it would lead the copy back to
        // the base's devices.
        for (json& path : enclosure["paths"]) {
          if (path.contains("port")) path["port"] = port(path["port"].get<std::string>());
          if (path.contains("box")) path["box"] = path["box"].get<uint64_t>() + boxShift;
        }
      }
      RenameIdentities(enclosure, renaming);
      controller["enclosures"].push_back(std::move(enclosure));
    }
    for (json drive : drives) {
      drive["number"] = drive["number"].get<uint64_t>() + copy * driveSpan;
      // Port and box are written out even if the base leaves them to their defaults, since in a
      // copy the defaults would mean the base's own port and box.
      drive["port"] = port(drive.value("port", "1I"));
      drive["box"] = drive.value("box", uint64_t(1)) + boxShift;
      RenameIdentities(drive, renaming);
      controller["physicalDrives"].push_back(std::move(drive));
    }
    for (json array : arrays) {
      for (const char* list : {"drives", "spares"}) {
        if (!array.contains(list)) continue;
        // Must be the same shift as for the drives' own numbers, so that a copied array is built
        // from the drives of its own copy.
        for (json& number : array[list]) number = number.get<uint64_t>() + copy * driveSpan;
      }
      for (json& logical : array["logicalDrives"]) {
        logical["number"] = logical["number"].get<uint64_t>() + copy * logicalSpan;
      }
      RenameIdentities(array, renaming);
      controller["arrays"].push_back(std::move(array));
    }
  }
  // Enclosure processors take drive numbers after the drives.
  const uint64_t numbers = driveSpan * factor + enclosures.size() * factor;
  // Doubles the limit until it exceeds the numbers needed. With 24 drives, two enclosures and
  // factor 8 that is 192 + 16 = 208, so 128 becomes 256.
  uint64_t maxPhysical = controller.value("maxPhysicalDrives", uint64_t(128));
  while (maxPhysical < numbers + 1) maxPhysical *= 2;
  if (maxPhysical > 0x1000) throw Refusal(where + ": more than 4096 drive numbers");
  controller["maxPhysicalDrives"] = maxPhysical;
  // Raised if needed but not lowered. This and the physical limit are written for factor 1 as
  // well.
  controller["maxLogicalDrives"] =
      std::max(controller.value("maxLogicalDrives", uint64_t(64)), logicalSpan * factor);
}

// ---- checks ----

class Unique {
 public:
  explicit Unique(std::string what) : m_what(std::move(what)) {}
  void Add(const std::string& value, const std::string& where) {
    // insert reports false for a value already present. A value is compared only with those given
    // to the same object, so the object's lifetime sets the scope: Check keeps one set for the
    // estate, CheckController a fresh one per controller.
    if (!m_seen.insert(value).second) throw Refusal(where + ": " + m_what + " " + value + " used twice");
  }

 private:
  std::string m_what;
  std::set<std::string> m_seen;
};

// Values under different keys share one set, so a "sasAddress" equal to another device's "wwid" is
// a duplicate. Reference keys are in neither list and pass unchecked.
void CollectIdentities(const json& value, Unique& serials, Unique& wwids) {
  if (value.is_array()) {
    for (const json& element : value) CollectIdentities(element, serials, wwids);
    return;
  }
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it->is_string() && IsOneOf(it.key(), kSerialKeys)) {
      serials.Add(it->get<std::string>(), it.key());
    } else if (it->is_string() && IsOneOf(it.key(), kWwidKeys)) {
      // WWIDs compare by value, whatever the case of their digits.
      std::string upper = it->get<std::string>();
      // Needed because NewWwid writes upper case while the base's own entries keep their case.
      std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
      wwids.Add(upper, it.key());
    } else {
      CollectIdentities(*it, serials, wwids);
    }
  }
}

void CheckController(const json& controller, const std::string& where) {
  Unique ports("port"), boxes("box"), bays("bay"), drives("drive number"), logical("logical-drive number");
  for (const json& port : controller.value("ports", json::array())) ports.Add(port.value("name", ""), where);
  for (const json& enclosure : controller.value("enclosures", json::array())) {
    // Enclosures are compared by box number alone, whatever their port; one without a box counts
    // as box 0.
    boxes.Add(std::to_string(enclosure.value("box", 0)), where);
  }
  for (const json& drive : controller.value("physicalDrives", json::array())) {
    if (drive.contains("number")) drives.Add(std::to_string(drive["number"].get<uint64_t>()), where);
    if (drive.contains("bay")) {
      // The key joins port, box and bay, as in "1I:1:4", so equal bay numbers in different boxes
      // do not clash.
      bays.Add(drive.value("port", "1I") + ":" + std::to_string(drive.value("box", 1)) + ":" +
                   std::to_string(drive["bay"].get<uint64_t>()),
               where);
    }
  }
  for (const json& array : controller.value("arrays", json::array())) {
    for (const json& drive : array.value("logicalDrives", json::array())) {
      if (drive.contains("number")) logical.Add(std::to_string(drive["number"].get<uint64_t>()), where);
    }
  }
}

void Check(const json& estate) {
  Unique serials("serial number"), wwids("WWID"), buses("PCI bus"), slots("slot");
  CollectIdentities(estate, serials, wwids);
  const json controllers = estate.value("controllers", json::array());
  for (size_t i = 0; i < controllers.size(); ++i) {
    const json& controller = controllers[i];
    const std::string where = "controllers/" + std::to_string(i);
    if (controller.contains("pci") && controller["pci"].contains("bus")) {
      const json& pci = controller["pci"];
      // The same bus number in two PCI domains is no clash; a missing domain counts as 0.
      buses.Add(std::to_string(pci.value("domain", 0)) + ":" + std::to_string(pci["bus"].get<uint64_t>()),
                where);
    }
    if (controller.contains("location") && controller["location"].contains("slot")) {
      slots.Add(std::to_string(controller["location"]["slot"].get<uint64_t>()), where);
    }
    CheckController(controller, where);
  }
}

// Makes the estate, checks it and writes it to result (when given).
template <class Make>
bool Run(Make make, std::string* result, std::string& error) {
  try {
    json estate = make();
    // Runs on the whole estate, so duplicates already in the base are refused too, even with
    // factor 1.
    Check(estate);
    // Reached only after the check, so a failed run leaves the caller's result as it was.
    if (result != nullptr) *result = estate.dump(1);
    return true;
  } catch (const Refusal& refusal) {
    error = refusal.what();
  } catch (const json::exception& failure) {
    // Covers members of an unexpected type, which the json accessors report by throwing.
    error = failure.what();
  }
  return false;
}

}  // namespace

bool MultiplyControllers(const std::string& base, unsigned factor, std::string& result, std::string& error) {
  // Without this test, 0 would make no copies and return the base as a success.
  if (factor == 0) {
    error = "the factor must be at least 1";
    return false;
  }
  return Run([&] { return Multiply(Parse(base), factor); }, &result, error);
}

bool MultiplyDrivesPerController(const std::string& base, unsigned factor, std::string& result,
                                 std::string& error) {
  if (factor == 0) {
    error = "the factor must be at least 1";
    return false;
  }
  return Run(
      [&] {
        json estate = Parse(base);
        json& controllers = Controllers(estate);
        for (size_t i = 0; i < controllers.size(); ++i) {
          Densify(controllers[i], factor, "controllers/" + std::to_string(i));
        }
        return estate;
      },
      &result, error);
}

bool CheckScenarioIdentities(const std::string& scenario, std::string& error) {
  // Does not go through Controllers, so a scenario without controllers passes.
  return Run([&] { return Parse(scenario); }, nullptr, error);
}

}  // namespace SelkSim
