/*
 * Builds named links between devices of one tree and stores them as associations on the owning
 * device. An operation takes a visited device, finds the root above it, collects the devices of
 * its target type below that root, and lets predicates decide which of them to link. Accepted
 * pairs go to AddAssociation, which extends the owner's association of that name or publishes a
 * new one to the owner. Candidate lists are shared through the current PassMemo, if there is one,
 * so repeated visits under one root need not search the tree again.
 */
#include "core/DeviceAssociation.h"

#include <map>
#include <memory>
#include <string>

#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/PassMemo.h"

namespace Core {

DeviceAssociation::DeviceAssociation(const Common::string& name) : m_name(name) {}

DeviceAssociation::~DeviceAssociation() {}

bool DeviceAssociation::AddDevice(Common::shared_ptr<Device> device) {
  m_devices.PushBack(device);
  // An association that no device holds yet has no owner to tell, so it can be filled before it is
  // published without a notification.
  if (m_owner != nullptr) m_owner->AssociationsChanged();
  return true;
}

DeviceList::iterator DeviceAssociation::RemoveDevice(Common::shared_ptr<Device> device) {
  for (DeviceList::iterator it = m_devices.Begin(); it != m_devices.End(); ++it) {
    if (it->Get() == device.Get()) {
      // Erasing invalidates it, so the position after it is taken here and the loop is left at
      // once.
      const DeviceList::iterator next = m_devices.Erase(it);
      if (m_owner != nullptr) m_owner->AssociationsChanged();
      return next;
    }
  }
  return m_devices.End();
}

DeviceAssociationSubscriber::~DeviceAssociationSubscriber() {}

DeviceAssociationPublisher::~DeviceAssociationPublisher() {}

bool DeviceAssociationPublisher::Publish(DeviceAssociationSubscriber& subscriber,
                                         Common::shared_ptr<DeviceAssociation> association) {
  return subscriber.AddAssociation(association);
}

DeviceAssociationOperation::AssociationPredicate::AssociationPredicate(const Common::string& name,
                                                                       int32_t directionFlags)
    : m_name(name), m_directionFlags(directionFlags) {}

DeviceAssociationOperation::AssociationPredicate::~AssociationPredicate() {}

bool DeviceAssociationOperation::AssociationPredicate::AcceptsEach(const Common::shared_ptr<Device>&,
                                                                   const DeviceList&,
                                                                   std::vector<uint32_t>&) {
  return false;
}

DeviceAssociationOperation::DeviceAssociationOperation(const Common::string& targetType)
    : DeviceOperation(PASS_MAIN | PASS_ASSOCIATION), m_targetType(targetType) {}

DeviceAssociationOperation::~DeviceAssociationOperation() {}

int32_t DeviceAssociationOperation::pTypeImpl() const { return TYPE_ASSOCIATION; }

namespace {

Common::shared_ptr<Device> RootAbove(const Common::shared_ptr<Device>& device) {
  DeviceFinder finder(device);
  finder.AddAttribute(Attribute(Device::ATTR_NAME_TYPE, Device::ATTR_VALUE_TYPE_MOD_ROOT));
  return finder.FindFirst(DeviceFinder::DIRECTION_UP);
}

// The devices of a type below a root, found once per shape of the tree: every
// array or group of a controller asks for the same candidates. at: each
// device of the list by position.
struct Candidates {
  DeviceList list;
  // These point at the elements inside list, so list must not change once they are filled in.
  // Sharing the struct as const keeps the two in step.
  std::vector<const Common::shared_ptr<Device>*> at;
};

// One entry per root holds the lists of all target types asked for so far.
struct CandidateLists : PassMemo::Entry {
  std::map<std::string, std::shared_ptr<const Candidates>> byType;
};
// Only the address of this constant matters: it tells this kind of memo entry from others stored
// for the same root.
const char kCandidateListsTag = 0;

// Without a current memo the search runs on every call and the result lives only as long as the
// caller holds it. A type with no devices is remembered too, as an empty list.
std::shared_ptr<const Candidates> CandidatesBelow(const Common::shared_ptr<Device>& root,
                                                  const Common::string& type) {
  PassMemo* memo = PassMemo::Current();
  CandidateLists* lists =
      memo != nullptr ? memo->Find<CandidateLists>(root.Get(), &kCandidateListsTag) : nullptr;
  const std::string key(type.CStr(), type.Length());
  if (lists != nullptr) {
    auto found = lists->byType.find(key);
    if (found != lists->byType.end()) {
      return found->second;
    }
  }
  auto candidates = std::make_shared<Candidates>();
  DeviceFinder finder(root);
  finder.AddAttribute(Attribute(Device::ATTR_NAME_TYPE, type));
  finder.Find(candidates->list, DeviceFinder::DIRECTION_DOWN);
  for (DeviceList::const_iterator it = candidates->list.Begin(); it != candidates->list.End(); ++it) {
    candidates->at.push_back(&*it);
  }
  if (memo != nullptr) {
    // The root may already have an entry made for another type; the new list then joins it instead
    // of replacing it.
    if (lists == nullptr) {
      lists = memo->Store(root.Get(), &kCandidateListsTag, std::make_unique<CandidateLists>());
    }
    lists->byType[key] = candidates;
  }
  return candidates;
}

}  // namespace

int32_t DeviceAssociationOperation::ApplyPredicate(Common::shared_ptr<Device> visited,
                                                   AssociationPredicate& predicate,
                                                   Common::shared_ptr<Device> root) {
  if (root.Get() == nullptr) {
    // A caller with several predicates should pass the root, since a null one costs a search
    // upwards on each call.
    root = RootAbove(visited);
  }
  // Held: a predicate that changes the tree drops the memo's copy.
  const std::shared_ptr<const Candidates> candidates = CandidatesBelow(root, m_targetType);

  int32_t count = 0;
  // The two flags are tested independently, so one accepted candidate counts once or twice: with
  // flags 3, four accepted candidates give a count of 8.
  const auto link = [&](const Common::shared_ptr<Device>& candidate) {
    if (predicate.DirectionFlags() & AssociationPredicate::LINK_FROM_VISITED) {
      AddAssociation(predicate.Name(), visited, candidate);
      ++count;
    }
    if (predicate.DirectionFlags() & AssociationPredicate::LINK_FROM_CANDIDATE) {
      AddAssociation(predicate.Name(), candidate, visited);
      ++count;
    }
  };
  std::vector<uint32_t> accepted;
  if (predicate.AcceptsEach(visited, candidates->list, accepted)) {
    for (uint32_t index : accepted) {
      // Positions past the end are ignored: with three candidates, an accepted list of 0, 2 and 9
      // links only the first and the third.
      if (index < candidates->at.size()) link(*candidates->at[index]);
    }
    return count;
  }
  for (DeviceList::const_iterator it = candidates->list.Begin(); it != candidates->list.End(); ++it) {
    // Each link is made before the next candidate is offered, so a predicate asked pair by pair
    // can take the links made so far into account.
    if (predicate.Accepts(visited, *it)) link(*it);
  }
  return count;
}

int32_t DeviceAssociationOperation::ApplyPredicates(Common::shared_ptr<Device> visited,
                                                    const PredicateList& predicates,
                                                    Common::shared_ptr<Device> root) {
  if (root.Get() == nullptr) {
    root = RootAbove(visited);
  }
  int32_t total = 0;
  for (PredicateList::const_iterator it = predicates.Begin(); it != predicates.End(); ++it) {
    // Predicates run in list order, so a later one sees the links of the earlier ones.
    total += ApplyPredicate(visited, **it, root);
  }
  return total;
}

void DeviceAssociationOperation::AddAssociation(const Common::string& name, Common::shared_ptr<Device> owner,
                                                Common::shared_ptr<Device> member) {
  Common::shared_ptr<DeviceAssociation> association = owner->GetAssociation(name);
  if (association.Get() != nullptr) {
    for (DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
      // Membership goes by object identity, so two distinct objects that describe the same device
      // would both be listed.
      if (it->Get() == member.Get()) {
        return;
      }
    }
    DevicePublisher::Publish(*association, member);
    return;
  }
  association = Common::shared_ptr<DeviceAssociation>(new DeviceAssociation(name));
  // The member goes in before the association reaches the owner, because an owner does not keep an
  // association without members.
  DevicePublisher::Publish(*association, member);
  DeviceAssociationPublisher::Publish(*owner, association);
}

}  // namespace Core
