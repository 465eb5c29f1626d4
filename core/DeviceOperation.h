#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "common/List.h"
#include "common/Pair.h"
#include "common/SharedPtr.h"
#include "core/AttributeSource.h"
#include "core/DeviceSubscriber.h"
#include "core/Filter.h"
#include "core/OperationReturn.h"
#include "core/ReenumerationContext.h"

namespace Core {

class Capability;
class Device;
class DeviceOperation;

typedef Common::list<Common::shared_ptr<DeviceOperation>> OperationList;

// Something that visits a device and answers a result.
class VisitorDevice {
 public:
  virtual ~VisitorDevice();
  // By default the device's class dispatches to its own visitor interface
  // (OperationSource::Accept), or answers
  // "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE" when this visitor has none.
  virtual OperationReturn Visit(Device& device);
};

// One operation on devices. One instance serves every device of a class, so
// per-call data travels in the argument list (filled before a perform,
// cleared by the device after it) and in the context, never in fields of
// derived classes. Not locked: the device's perform runs it under the tree
// mutex and the device's lock.
class DeviceOperation : public VisitorDevice, public AttributePublisher, public DevicePublisher {
 public:
  // How an argument applies.
  enum EnAction : int32_t {
    ADD = 1,
    CLEAR = 2,
    REMOVE = 4,
    SET = 8,
  };

  // Operation types (Type()).
  static constexpr int32_t TYPE_READ = 0;
  static constexpr int32_t TYPE_WRITE = 1;
  static constexpr int32_t TYPE_DISCOVER = 2;
  static constexpr int32_t TYPE_ASSOCIATION = 3;

  // Pass flags (PassFlags()): either of the first two lets a read or
  // discover operation run in the main pass of a re-enumeration.
  static constexpr int32_t PASS_MAIN = 1 | 2;
  static constexpr int32_t PASS_ASSOCIATION = 4;
  static constexpr int32_t PASS_LATE_READ = 8;

  typedef Common::pair<EnAction, Attribute> Argument;
  typedef Common::list<Argument> ArgumentList;

  // A name the operation reads that is no argument a page chooses, so that
  // its capability tree does not describe it (a command object the engine
  // hands in, say): taken only with SET, one value, that the check accepts.
  struct OwnArgument {
    const char* name;
    bool (*accepts)(const AttributeValue& value);
  };

  // How the operation reads a list of its own (a class of a multiple
  // cardinality whose action is absolute) that a request leaves out:
  // standing at its members, as the description marks them current; or
  // empty, where its perform replaces the whole list by the values it is
  // given, so that a list it is not given holds none (core/
  // OfferedArguments.h reads it so, for the check and for the perform).
  enum class ListLeftOut { kStands, kEmpty };

  // Why a value that the capability tree does not offer on a device was
  // left out, for the refusal of a request that gives it anyway: a failure
  // reason ("ATTR_VALUE_OPERATION_FAILURE_REASON_...") and, when the value
  // names a device, that device's unique id. Empty when the operation has
  // nothing to tell beyond the argument's name.
  struct Unoffered {
    Common::string reason;
    Common::string device;
  };

  explicit DeviceOperation(int32_t passFlags);
  virtual ~DeviceOperation() = 0;
  // The argument index points into the operation's own list.
  DeviceOperation(const DeviceOperation&) = delete;
  DeviceOperation& operator=(const DeviceOperation&) = delete;

  // The arguments the operation accepts on the device, as a capability
  // tree; by default an empty root.
  virtual Common::shared_ptr<Capability> GetCapabilities(Common::shared_ptr<Device> device);

  // Its "OPERATION_" key, asked of the class once: an operation's key never
  // changes, and the engine asks for it on every pass for every device.
  const Common::string& Name() const {
    if (!m_named) {
      m_name = pNameImpl();
      m_named = true;
    }
    return m_name;
  }
  int32_t Type() const { return pTypeImpl(); }
  int32_t PassFlags() const { return m_passFlags; }
  // A new filter object on every call.
  Common::shared_ptr<Core::Filter> Filter() const { return pFilterImpl(); }
  ListLeftOut ListsLeftOut() const { return pListLeftOutImpl(); }

  // The entries in the order they were added; read them, never change them
  // in place.
  ArgumentList::iterator ArgumentsBegin() { return m_arguments.Begin(); }
  ArgumentList::iterator ArgumentsEnd() { return m_arguments.End(); }
  // Removes an identical entry (same action, name and equal value), then
  // appends: several entries of one name may coexist, identical ones never.
  // A new entry is compared only with entries that could be identical (of
  // the same action, name and text form), so that adding n arguments takes
  // time in proportion to n.
  void AddArgument(const Argument& argument);
  void ClearArguments();
  bool HasArgument(const Common::string& name) const;
  // The first entry of that name; the empty text or value when there is none.
  Common::string GetArgumentString(const Common::string& name) const;
  AttributeValue GetArgument(const Common::string& name) const;
  bool HasArgumentValue(const Common::string& name, const Common::string& text) const;

  // Completes the arguments from the capabilities on the device: 0 complete,
  // 1 an argument without a given value has no default, 2 a given value is
  // not among the allowed instances (2 wins over 1).
  int32_t SetDefaultArguments(Common::shared_ptr<Device> device);

  // Before a perform: refuses the first argument that the operation's
  // capabilities on the device do not take as given (core/
  // OfferedArguments.h: a name they do not describe for the choices given
  // and that is none of its own, its kind, a second value, a value its
  // closed list or its own check does not take), putting
  // "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_ARGUMENT_NAME" and, but
  // for a value not taken, the failure reason into the result and answering
  // false; for a value not offered, the reason and the device that the
  // operation tells (pUnofferedImpl, "ATTR_NAME_REFUSED_DEVICE"). True
  // without arguments or device. Values beyond the lists pass for an
  // operation whose lists only suggest (pListsBindImpl). Once taken on a
  // device, the same list is taken there again without a second walk of
  // the capabilities, until an argument is added or the list cleared: a
  // request checks them as it reads them, then the perform.
  bool TakesGivenArguments(const Common::shared_ptr<Device>& device, OperationReturn& result);
  // Where a request's entries become the operation's: they are checked as
  // given, as TakesGivenArguments checks them, then the lists they leave out
  // stand as they are on the device and those they empty lose their members
  // (core/OfferedArguments.h, StandListsLeftOut), both by one offer built
  // once for the device as it is. The same answer and result as
  // TakesGivenArguments; true without a device.
  bool TakesArgumentsAsTheyStand(const Common::shared_ptr<Device>& device, OperationReturn& result);
  // The offer the list was taken by on the device, kept from the check
  // until an argument is added or the list cleared (as a perform does at
  // its end); else built anew. An operation reads its own offer through it
  // in its checking phase (core/WriteRun.h), and so goes by the offer its
  // arguments were checked by: nothing changes the device between them.
  Common::shared_ptr<Capability> CheckedOffer(const Common::shared_ptr<Device>& device);

  void SetContext(const Common::shared_ptr<ReenumerationContext>& context) { m_context = context; }
  Common::shared_ptr<ReenumerationContext> GetContext() const { return m_context; }

  // What of the tree is read again once the operation ran on a device at a
  // request, so that the tree shows what it changed.
  struct Reread {
    enum Scope : uint8_t {
      // Nothing the tree shows changed, or the operation read it itself.
      kNothing,
      // The logical configuration of the top-level device that holds the
      // device; all of that device when its arrays then hold other drives
      // than before.
      kLogical,
      // The whole top-level device that holds the device.
      kTopLevel,
      // The list of top-level devices, then the one that holds the device.
      kEstate,
    };
    Scope scope = kTopLevel;
    // Nothing is read after a success: the operation read what it changed.
    bool readBySuccess = false;
    // Bus rescans stay off while the tree is read.
    bool withoutBusRescan = false;
  };
  // Asked before the operation runs, of the device as it is then; by
  // default the whole top-level device.
  virtual Reread RereadAfter(const Common::shared_ptr<Device>& device) const;
  // Whether the operation states its plan (core/WritePlan.h: everything it
  // changes that the administrator did not type) for a request to show
  // before it runs and with its answer: every write does.
  bool HasPlan() const { return Type() == TYPE_WRITE; }

  // What a write on the root of the tree, which sets what the whole engine
  // goes by, would do to the work of someone on a top-level device below it
  // (a controller or storage system), performed with the arguments in its
  // list. The web front end holds a root write back while another session
  // works on a device it reaches.
  enum class RootReach {
    kNone,          // the work goes on as it did
    kHides,         // discovery would leave the device out, or show it otherwise
    kKeepsWrites,   // the device's writes would be kept in the engine instead of
                    // sent to it, or those kept would be dropped
    kChangesOffers, // what the tasks on the device offer and plan would change
  };
  // Read under the engine lock, without changing anything; kNone by default
  // (and for every operation that is no write on the root).
  virtual RootReach ReachOf(Device& topLevel) {
    (void)topLevel;
    return RootReach::kNone;
  }

 private:
  virtual Common::string pNameImpl() const = 0;
  virtual int32_t pTypeImpl() const = 0;
  // By default a NullFilter.
  virtual Common::shared_ptr<Core::Filter> pFilterImpl() const;
  // False for an operation that takes values its lists do not name and
  // answers them itself; true by default.
  virtual bool pListsBindImpl() const { return true; }
  // kStands by default.
  virtual ListLeftOut pListLeftOutImpl() const { return ListLeftOut::kStands; }
  // The names the operation reads beyond its capability tree, each once;
  // none by default.
  virtual std::span<const OwnArgument> pOwnArgumentsImpl() const { return {}; }
  // Why the value of the name, which the tree does not offer on the device,
  // was left out; nothing by default.
  virtual Unoffered pUnofferedImpl(const Common::shared_ptr<Device>& device, const Common::string& name,
                                   const Common::string& value);

  void WalkDefaults(const Common::shared_ptr<Capability>& node, int32_t& result);
  // The check of TakesGivenArguments by that offer of the device.
  bool Takes(const Common::shared_ptr<Device>& device, const Common::shared_ptr<Capability>& offer,
             OperationReturn& result);

  int32_t m_passFlags;
  mutable Common::string m_name;
  mutable bool m_named = false;
  ArgumentList m_arguments;
  // The entries by action, name and text form of the value.
  std::unordered_multimap<std::string, ArgumentList::iterator> m_argumentIndex;
  // The device the list as it stands was taken on, or null, and the offer
  // it was taken by there (null when the list was taken without one).
  const Device* m_takenOn = nullptr;
  Common::shared_ptr<Capability> m_takenBy;
  Common::shared_ptr<ReenumerationContext> m_context;
};

}  // namespace Core
