#pragma once

#include <cstdint>
#include <vector>

#include "common/Allocator.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "core/DeviceSubscriber.h"

namespace Core {

class DeviceAssociation;
typedef Common::list<Common::shared_ptr<DeviceAssociation>> AssociationList;

// A named list of the devices one device is linked to (its owner keeps at
// most one per name). Members are shared pointers, so an association keeps
// its members alive until it is dropped. Not locked: used under the owner's
// lock by the re-enumeration. A member added or removed while the owner
// holds the association is a change of the owner's associations
// (Device::AssociationsChanged).
class DeviceAssociation : public DeviceSubscriber,
                          public Common::LocalStaticAllocator<DeviceAssociation, 1000, 8> {
 public:
  explicit DeviceAssociation(const Common::string& name);
  ~DeviceAssociation() override;

  Common::string Name() const { return m_name; }
  DeviceList::iterator DevicesBegin() { return m_devices.Begin(); }
  DeviceList::iterator DevicesEnd() { return m_devices.End(); }

  // Appends (no duplicate check) and answers true.
  bool AddDevice(Common::shared_ptr<Device> device) override;
  // Erases the first member that is the same object; answers the position
  // after it, or the end when the device is not a member.
  DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) override;

 private:
  friend class Device;

  Common::string m_name;
  DeviceList m_devices;
  Device* m_owner = nullptr;  // the device holding it, while one does
};

// Receives associations (implemented by Device).
class DeviceAssociationSubscriber {
 public:
  virtual ~DeviceAssociationSubscriber();
  // Replaces a held association of the same name; an association without
  // members is not kept (answer false).
  virtual bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
  // Removes the entry holding the same object; answers the position after
  // it, or the end when it is not held.
  virtual AssociationList::iterator RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
};

class DeviceAssociationPublisher {
 public:
  virtual ~DeviceAssociationPublisher();

  // Hands the association to the subscriber's AddAssociation.
  static bool Publish(DeviceAssociationSubscriber& subscriber,
                      Common::shared_ptr<DeviceAssociation> association);
};

// Base of the operations that link devices: type association, pass flags 7.
// A concrete operation supplies its name and a Visit that works for any
// device class, usually by applying predicates to the devices of its target
// type.
class DeviceAssociationOperation : public DeviceOperation, public DeviceAssociationPublisher {
 public:
  // A rule that accepts or rejects one (visited, candidate) pair. Bit 2 of
  // the direction flags links the visited device to the candidate, bit 1 the
  // candidate to the visited device.
  class AssociationPredicate : public Common::GlobalStaticAllocator {
   public:
    static constexpr int32_t LINK_FROM_CANDIDATE = 1;
    static constexpr int32_t LINK_FROM_VISITED = 2;

    AssociationPredicate(const Common::string& name, int32_t directionFlags);
    virtual ~AssociationPredicate();

    Common::string Name() const { return m_name; }
    int32_t DirectionFlags() const { return m_directionFlags; }

    virtual bool Accepts(Common::shared_ptr<Device> visited, Common::shared_ptr<Device> candidate) = 0;

    // A predicate whose answers depend neither on the links it makes nor on
    // the order it is asked in may judge every candidate at once, faster
    // than pair by pair: it answers true and lists in accepted, ascending,
    // the positions of the candidates that Accepts would accept. The
    // default answers false and the candidates are asked one by one.
    virtual bool AcceptsEach(const Common::shared_ptr<Device>& visited, const DeviceList& candidates,
                             std::vector<uint32_t>& accepted);

   private:
    Common::string m_name;
    int32_t m_directionFlags;
  };

  typedef Common::list<AssociationPredicate*> PredicateList;

  // targetType: the "ATTR_VALUE_TYPE_" value of the candidates.
  explicit DeviceAssociationOperation(const Common::string& targetType);
  ~DeviceAssociationOperation() override;

  Common::string TargetType() const { return m_targetType; }

  // Offers every present device of the target type below the root (found
  // from the visited device when null), in pre-order, to the predicate and
  // makes the links it accepts. Answers the number of links made, counting
  // links that already existed.
  int32_t ApplyPredicate(Common::shared_ptr<Device> visited, AssociationPredicate& predicate,
                         Common::shared_ptr<Device> root);
  // The total of ApplyPredicate over the list, finding the root once.
  int32_t ApplyPredicates(Common::shared_ptr<Device> visited, const PredicateList& predicates,
                          Common::shared_ptr<Device> root);
  // Adds member to the owner's association of that name (made when the
  // owner has none); a member already there is not added again.
  void AddAssociation(const Common::string& name, Common::shared_ptr<Device> owner,
                      Common::shared_ptr<Device> member);

 private:
  int32_t pTypeImpl() const override;

  Common::string m_targetType;
};

}  // namespace Core
