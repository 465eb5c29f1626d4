#pragma once

// A write's plan: the one statement of everything it changes that the
// administrator did not type, worked out in its checking phase
// (core/WriteRun.h), so that its preview and its write state the same plan.
// The web front end answers it with the preview and with the write
// (web/handlers/OpHandler.h gives the wire format), and the page says it
// before OK without working anything out of its own: each effect names
// devices by their unique ids in the tree, attributes and values as the tree
// holds them (sizes in 512-byte blocks), and texts by catalogue keys.
//
// What the administrator typed (the values of the working device's own
// arguments, the device a create makes as asked) is no effect, but a device
// that comes is one, so that the page can say where it comes.
//
// Recording: the functions below add to the plan of the thread's write
// (none outside a write), in the order the write would send its commands.
// An effect recorded twice is kept once (but a device that comes); a change of an attribute already
// recorded for the device keeps its first `before` and takes the new
// `after`, and one that ends where it began is dropped.
//
// Locking: under the engine lock, on the thread that performs the write.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {

class Device;
class DeviceOperation;

struct PlanEffect {
  enum class Kind : uint8_t {
    // `device`'s attribute `attribute` goes from `before` to `after` ("" for
    // an attribute it does not have before or after).
    kChange,
    // Physical drive `device`'s role in the array `other` goes from
    // `before` to `after`, each an ATTR_VALUE_DRIVE_TYPE_ value ("": none,
    // the drive is no member of that array).
    kRole,
    // A device of `type` comes below `device`: the catalogue key `name`
    // with `label` (its number or letter as the tree will show it, "" when
    // the controller chooses it) as <0id> names it; without a key, `label`
    // is its whole name as the tree will show it. Other effects refer to it as
    // `#N`: the plan's N-th device that comes, from 0.
    kComes,
    // `device` goes (and changes in nothing else); `data`: its data is lost
    // with it.
    kGoes,
    // The data of `device` is destroyed; the device stays.
    kErases,
    // The controller writes the data of logical drive `device` again in its
    // new layout (in the array `other` where it moves to another array).
    kRelaid,
    // Logical drive `device` keeps its data, mirrored onto the drives of
    // logical drive `other`, whose own data is lost.
    kAbsorbs,
    // `blocks` of physical drive `device` go unused in the array `other`
    // (every drive of an array is used as its smallest).
    kUnused,
    // Operation `operation` (an OPERATION_ key) is held back on `device`
    // afterwards, for the reason `reason` (ATTR_VALUE_UNAVAILABLE_REASON_).
    kHeldBack,
    // The write asks before it runs with the question `reason` (a catalogue
    // key): it destroys data or takes a device out of use. `device`, when
    // given, is the device the question is about.
    kAsk,
    // A consequence that is no attribute of a device, said by the catalogue
    // key `reason` about `device` (and `other`, a second device it names).
    // A setting the tree does not show (the controller's cache ratio) is a
    // note with its `attribute` and its values `before` and `after`: then
    // the key's text says `after` as <0> and `before` as <1> (or, given
    // `operation`, the task that sets it again as <1>).
    kNote,
  };

  Kind kind = Kind::kChange;
  Common::string device;
  Common::string other;
  Common::string attribute;
  Common::string before;
  Common::string after;
  Common::string type;
  Common::string name;
  Common::string label;
  Common::string operation;
  Common::string reason;
  uint64_t blocks = 0;
  bool data = false;

  bool operator==(const PlanEffect& other) const = default;
};

// The wire name of a kind ("change", "role", "comes", "goes", "erases",
// "relaid", "absorbs", "unused", "heldBack", "ask", "note").
const char* PlanKindName(PlanEffect::Kind kind);

// What a write works out in its checking phase beyond the commands it
// sends, recorded alike whether it is then applied or only previewed.
struct WritePlan {
  std::vector<PlanEffect> effects;
  // Changes the page need not say, each a kChange: of attributes the tree
  // keeps for itself (the page shows no such attribute), and of those that
  // follow by a fixed rule from a change the plan says (a logical drive's
  // blocks on each drive, from its new layout). With the effects' changes,
  // what the operations' filters are asked to assume when the tasks held
  // back afterwards are worked out (PlanTasksHeldBack).
  std::vector<PlanEffect> assumed;

  // The effects of one kind, in plan order.
  std::vector<const PlanEffect*> Of(PlanEffect::Kind kind) const;
  bool operator==(const WritePlan& other) const = default;
};

// Adds the effect to the thread's plan as the recording rules above say.
void PlanRecord(const PlanEffect& effect);

// The recorders of each kind; a null device records nothing.
void PlanChange(Device& device, const char* attribute, const Common::string& before, const Common::string& after);
// From the value the device holds now.
void PlanChangeTo(Device& device, const char* attribute, const Common::string& after);
void PlanRole(Device& drive, const Common::string& array, const Common::string& before, const Common::string& after);
// Answers the reference (`#N`) that other effects name it by ("" outside a
// write). `under`: the device it comes below, or the reference of one that
// comes itself.
Common::string PlanComes(Device& under, const char* type, const char* name, const Common::string& label);
Common::string PlanComes(const Common::string& under, const char* type, const char* name, const Common::string& label);
void PlanGoes(Device& device, bool data);
void PlanErases(Device& device);
void PlanRelaid(Device& logicalDrive, const Common::string& array = Common::string());
void PlanAbsorbs(Device& kept, Device& consumed);
void PlanUnused(Device& drive, const Common::string& array, uint64_t blocks);
void PlanHeldBack(Device& device, const Common::string& operation, const Common::string& reason);
void PlanAsk(const char* question, Device* device = nullptr);
void PlanNote(const char* note, Device* device = nullptr, Device* other = nullptr);
void PlanNoteValues(const char* note, Device& device, const char* attribute, const Common::string& before,
                    const Common::string& after, const char* operation = "");
// A change the page need not say (see WritePlan::assumed); recorded only
// where it differs.
void PlanAssume(Device& device, const char* attribute, const Common::string& after);

// The devices the plan names by their unique ids: those an effect is of,
// the arrays of roles and unused space and of data laid out again, the
// logical drives a join absorbs, and those a device comes below; not those
// it only holds tasks back on or asks or notes about.
std::set<std::string> PlanNamedDevices(const WritePlan& plan);

// The tasks held back afterwards: every write operation of a device of the
// top-level device `top` that the plan does not name (nor, for a logical
// drive, its array: such a device changes before the page's eyes, and what
// it offers afterwards follows from that), that its filter lets through
// now and holds back
// when asked with the plan's changes assumed (core/AssumedAttributes.h; a
// device the plan takes away assumed to answer no attribute) is a kHeldBack
// effect with the filter's reason; a device the plan takes away holds back
// nothing. Core::Apply asks it at a write's point; nothing when the plan
// changes no attribute and takes nothing away. The devices' operation lists are made
// first, as they stand; the arguments of `performing` (the write's own
// operation, which a listing would clear) are kept.
void PlanTasksHeldBack(Device& top, DeviceOperation* performing);

}  // namespace Core
