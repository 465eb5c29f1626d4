#pragma once

#include <memory>
#include <vector>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "common/Synchronization.h"
#include "core/AttributeSource.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceIndex.h"
#include "core/DeviceOperation.h"
#include "core/DeviceSubscriber.h"
#include "core/OperationReturn.h"
#include "core/EngineState.h"
#include "core/PassMemo.h"
#include "core/PrivateAttributeSource.h"
#include "core/ReenumerationContext.h"

namespace Core {

class DeviceEventSubscriber;

typedef Common::list<Common::shared_ptr<AttributeSource>> UnavailableOperationList;

// What a device answers about its operations.
class OperationSource {
 public:
  virtual OperationList::iterator OperationsBegin() = 0;
  virtual OperationList::iterator OperationsEnd() = 0;
  virtual bool HasOperation(const Common::string& name) = 0;
  virtual Common::shared_ptr<DeviceOperation> GetOperation(const Common::string& name) = 0;
  virtual ~OperationSource();
  // The double dispatch of an operation to the visitor interface of the
  // device's class; "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE" when the
  // operation has none for it. Every device class implements it.
  virtual OperationReturn Accept(VisitorDevice& visitor) = 0;
};

// The abstract node of the device tree: attributes and private attributes,
// a raw link to the parent, the operations of its class that are available
// on it and an entry with the reasons for each that is not, its associations,
// and the recursive mutex of its lock group.
//
// Ownership: a device is owned by its parent's child list (the root by the
// device factory); the parent link is raw. A device that is dropped from the
// tree, or whose parent is destroyed, is detached with its whole subtree:
// every device in it loses its parent link and its associations, becomes
// stale (not present) and answers GetUniqueId with the "ATTR_NAME_UNIQUE_ID"
// stored when it was attached.
//
// Locking: see core/DeviceLock.h. Every member below that is not marked
// otherwise takes the engine lock, then the device's mutex. An attached child
// shares its parent's mutex unless its shares-parent-lock flag is clear. What
// a member hands back (strings, shared pointers) shares plain-counted storage
// with the tree, so a caller holds the engine lock itself for as long as it
// keeps them whenever another thread may run.
class Device : public AttributePublisher,
               public AttributeSource,
               public DeviceSubscriber,
               public DeviceAssociationSubscriber,
               public OperationSource,
               public PrivateAttributeSource {
 public:
  static constexpr char ATTR_NAME_TYPE[] = "ATTR_NAME_TYPE";
  static constexpr const char* ATTR_NAME_UNIQUE_ID = OperationReturn::ATTR_NAME_UNIQUE_ID;
  // The type values the core itself walks by; the schema's classes set them.
  static constexpr char ATTR_VALUE_TYPE_MOD_ROOT[] = "ATTR_VALUE_TYPE_MOD_ROOT";
  static constexpr char ATTR_VALUE_TYPE_STORAGE_SYSTEM[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
  static constexpr char ATTR_VALUE_TYPE_ARRAY_CONTROLLER[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
  static constexpr char ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE[] =
      "ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE";
  // The operation name of the closing entry of a re-enumeration's results.
  static constexpr char OPERATION_DEVICE_INTERFACE[] = "OPERATION_DEVICE_INTERFACE";

  typedef Common::Synchronization::RecursiveProcessMutex Mutex;

  // The policy of one re-enumeration, asked device by device and operation
  // by operation. The base answers run everything, descend, list every write
  // operation and expire the children.
  class ReenumeratePredicate {
   public:
    virtual ~ReenumeratePredicate();
    virtual bool ShouldAssociate(const Common::shared_ptr<Device>& device, const Common::string& operation);
    virtual bool ShouldDiscover(const Common::shared_ptr<Device>& device, const Common::string& operation);
    virtual bool ShouldRead(const Common::shared_ptr<Device>& device, const Common::string& operation);
    virtual bool ShouldDescend(const Common::shared_ptr<Device>& device);
    // Leave the write operations unlisted until someone reads the lists.
    virtual bool ShouldSkipWriteOperations();
    virtual bool ShouldListWriteOperation(const Common::shared_ptr<Device>& device,
                                          const Common::string& operation);
    // Mark the device's children stale before its discover operations run.
    virtual bool ShouldExpireChildren(const Common::shared_ptr<Device>& device);
    // Of those children, the ones to mark: a predicate that runs only some of
    // the device's discoveries expires what they find again and keeps the
    // rest. Every child here.
    virtual bool ShouldExpireChild(const Common::shared_ptr<Device>& device,
                                   const Common::shared_ptr<Device>& child);
    // A marked child that no discovery found again goes, unless this keeps
    // it: `failed` names the device's discoveries that were to run and
    // failed or could not run (asked only when there are some), which says
    // nothing of whether the device still has the child. None kept here.
    virtual bool ShouldKeepChild(const Common::shared_ptr<Device>& device,
                                 const Common::shared_ptr<Device>& child,
                                 const std::vector<Common::string>& failed);
  };

  // Empty sets and lists, a new mutex, shares-parent-lock set, not attached.
  Device();
  // Copies the attribute set and the shares-parent-lock flag only; a new mutex.
  Device(const Device& other);
  ~Device() override;
  Device& operator=(const Device&) = delete;

  // Not stale.
  virtual bool IsPresent() const;
  virtual bool HasParent() const;
  // The parent's GetSelf; empty without a parent.
  virtual Common::shared_ptr<Device> GetParent();
  // The children (none for a leaf). Take no lock: callers hold the device's.
  virtual DeviceList::iterator ChildrenBegin();
  virtual DeviceList::iterator ChildrenEnd();
  // Lets the visitor visit every child's subtree, then this device (post-order).
  virtual void AcceptPostOrder(VisitorDevice& visitor);
  // A child that the device answers IsSameDevice for.
  virtual bool HasChild(Common::shared_ptr<Device> device);
  // Built anew on each call; the stored id once the device is detached.
  virtual Common::string GetUniqueId();
  // The class's identity test, asked of a newly discovered device with an
  // existing child as argument. True here.
  virtual bool IsSameDevice(const Device& other) const;
  // The shared pointer that owns this device: the parent's child list entry;
  // empty without a parent (the root overrides it).
  virtual Common::shared_ptr<Device> GetSelf();
  virtual UnavailableOperationList::iterator UnavailableOperationsBegin();
  virtual UnavailableOperationList::iterator UnavailableOperationsEnd();
  virtual bool HasUnavailableOperation(const Common::string& name);
  virtual Common::shared_ptr<AttributeSource> GetUnavailableOperation(const Common::string& name);
  virtual AssociationList::iterator AssociationsBegin();
  virtual AssociationList::iterator AssociationsEnd();
  virtual bool HasAssociation(const Common::string& name);
  // Runs the operation on this device and clears its arguments. The result
  // carries "ATTR_NAME_UNIQUE_ID" and "ATTR_NAME_OPERATION_NAME"; a stale
  // device runs nothing and answers "ATTR_VALUE_STATUS_DEVICE_DELETED", and
  // an argument that the operation does not take here as given (its kind,
  // a second value, a value its closed list does not offer) runs nothing
  // and answers "ATTR_VALUE_STATUS_ARGUMENT_INVALID"
  // (DeviceOperation::TakesGivenArguments).
  virtual OperationReturn Perform(Common::shared_ptr<DeviceOperation> operation);
  // Runs, lists associations and reads of this device alone.
  virtual OperationReturnList Refresh();
  // Drops the associations and every rediscoverable child; runs nothing.
  virtual OperationReturnList Reset();
  // Brings the device and its subtree up to date in five passes; answers
  // every result in the order the operations ran, then a closing entry.
  virtual OperationReturnList Reenumerate(ReenumeratePredicate& predicate);
  // How a newly discovered instance's attributes join this device's when a
  // re-enumeration finds it again (AddDevice): laid over them, or in place
  // of the public ones, or of the public and the private ones. A set that
  // reads the same (SameAttributesAs) is left as it is, so that a device
  // found as it was changes nothing.
  enum class FoundAgain { kOverlay, kReplaceAttributes, kReplaceAll };
  // Takes over class data of a newly discovered instance of this device;
  // nothing here. Class data that the tree shows moves the state generation
  // when it takes another value (core/EngineState.h).
  virtual void UpdateFrom(Common::shared_ptr<Device> device);
  // How its attributes join this device's (FoundAgain); laid over here.
  virtual FoundAgain AttributesFoundAgain() const;
  // Called at the end of each re-enumeration in which discoveries of this
  // device ran, once every read of it is done and before the write
  // operations are listed, in the order the pass reached the devices:
  // `succeeded` names those of its discoveries that ran and succeeded. What
  // a class decides over all its children at once (its arrays' ids) it
  // decides here, from what the pass read. Nothing here.
  virtual void Rediscovered(const std::vector<Common::string>& succeeded);

 protected:
  // The engine proper, without the notice (a class that overrides
  // Reenumerate calls it itself).
  virtual OperationReturnList pReenumerateImpl(ReenumeratePredicate& predicate);

 private:
  virtual Common::string pUniqueIdImpl() = 0;

 public:
  // A copy without parent, children, operations or associations.
  virtual Common::shared_ptr<Device> Clone() const = 0;
  virtual bool IsRediscoverable() const;
  // A leaf takes no child: false. Takes no lock.
  virtual bool AddChild(Common::shared_ptr<Device> device);
  // Here the end of an empty list. Takes no lock.
  virtual DeviceList::iterator RemoveChild(Common::shared_ptr<Device> device);
  // Puts the children in the order of their found keys (FoundKey), keeping
  // the order of equal keys; answers whether any moved. A leaf has none.
  // Takes no lock.
  virtual bool OrderChildren();
  // Where the discoveries last found the device among its siblings: the
  // children of a device stand in the order in which a discovery of the
  // whole estate finds them, whatever was found, made or moved before (the
  // order every walk of the tree, and so every list of choices, follows).
  // The key is set whenever a discovery publishes the device, found anew or
  // again: the discoveries its parent's ancestors ran come first, then the
  // parent's own in the order its operations run, each in the order it
  // published. A device no discovery published (one a write made, a pending
  // array) has none yet and stands after those that have one.
  uint64_t FoundKey() const { return m_foundKey; }
  static constexpr uint64_t kNotFound = ~uint64_t{0};
  // The child that the newly discovered device answers IsSameDevice for,
  // or null. The identity test is an equivalence, so at most one child
  // answers; a composite may ask its children in any order. Takes no lock.
  virtual Common::shared_ptr<Device> FindSameChild(const Device& device);

  // Merges a newly discovered device into the child it is the same device
  // as (answer false), or attaches it (the answer of AddChild).
  bool AddDevice(Common::shared_ptr<Device> device) override;
  // Detaches the child with its subtree and answers the position after it
  // in the child list.
  DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) override;
  // Links a device that is in no tree below this one without adding it:
  // it reaches this device as a child does (its commands go up through it,
  // its controlling device is found through it), but this device does not
  // list it, no finder or index sees it and it is asked no unique id. What
  // a write plans on before its point (core/WriteRun.h), a pending array
  // say. owner holds the device while it is linked; Unlink ends the link.
  void LinkBelow(const Common::shared_ptr<Device>& owner);
  void Unlink();
  bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) override;
  AssociationList::iterator RemoveAssociation(Common::shared_ptr<DeviceAssociation> association) override;

  // The available operations; Begin, HasOperation and GetOperation first
  // list the write operations when they are pending.
  OperationList::iterator OperationsBegin() override;
  OperationList::iterator OperationsEnd() override;
  bool HasOperation(const Common::string& name) override;
  Common::shared_ptr<DeviceOperation> GetOperation(const Common::string& name) override;

  Common::shared_ptr<DeviceAssociation> GetAssociation(const Common::string& name);
  void RemoveNamedAssociation(const Common::string& name);
  // A member of one of the device's associations was added or removed in
  // place (DeviceAssociation): a change of what the tree shows, unless a
  // re-enumeration is rebuilding the associations, whose end compares them
  // with what they were (core/PassMemo.h). Takes no lock.
  void AssociationsChanged();


  // When pending, enters the write operations of the class that the
  // predicate accepts into the available or unavailable list.
  void ListWriteOperations(ReenumeratePredicate& predicate);
  void EnsureWriteOperationsListed();

  // A deep copy of the subtree: attribute sets only, new lock groups.
  Common::shared_ptr<Device> CloneTree();

  void NotifyBeforeReenumerate();
  // Adds a subscriber called at the start of every re-enumeration, with the
  // device about to be re-enumerated; only
  // "ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE" is known (else
  // false). Start-up only: not locked.
  static bool Subscribe(const Common::string& eventType,
                        Common::shared_ptr<DeviceEventSubscriber> subscriber);

  // Makes the device the root of the tree the pages see: from now on its
  // changes, and those of every device attached below it, count for the
  // state generation (core/EngineState.h); a device detached from it, or a
  // copy, does not. The device factory marks the root it makes (tests may
  // mark a root they make by hand). Takes no lock.
  void ShowAsTree() { m_inTree = true; }
  bool IsInTree() const { return m_inTree; }

  // The device's lock group. Takes no lock.
  Common::shared_ptr<Mutex> GetMutex() const { return m_mutex; }
  bool SharesParentLock() const { return m_sharesParentLock; }

  // The index kept with the tree (core/DeviceIndex.h), for the finders. None
  // takes a lock: callers hold the engine lock, under which the tree changes.
  // The number of the device's "ATTR_NAME_TYPE" text (DeviceTypes).
  int32_t TypeNumber() const { return m_values[0]; }
  // The number of the device's value of an indexed attribute (IndexedValues).
  int32_t IndexedValue(int slot) const { return m_values[slot]; }
  // The devices with the indexed value at or below this device in the child
  // lists.
  uint32_t SubtreeCountOf(int32_t value) const { return m_valueCounts.Of(value); }
  // The composite whose child list holds this device, or null.
  Device* ListHolder() const { return m_listHolder; }
  // The parent link, without the lock or a reference.
  Device* ParentUnlocked() const { return m_parent; }
  // IsPresent without the lock.
  bool IsPresentUnlocked() const { return !m_stale; }
  // Changes whenever an attribute of the device is added, removed, set to
  // another value or replaced: what was worked out from the attributes at
  // one number holds while the number stays.
  uint64_t AttributeVersion() const { return m_attributeVersion; }

  // The change number (core/EngineState.h ChangeNumber) of the last change
  // that what this device of the tree shows may depend on: a change of its
  // top device's subtree (the device below the root that holds it: its
  // controller or storage system with everything below it; the whole tree
  // for the root) or one that every device depends on (a setting, the
  // root's own state). What was worked out for the device at a change
  // number holds while its stamp is not past that number. Takes no lock.
  uint64_t ShownChangeAt() const;

  // What a higher layer keeps of the device from one request to the next
  // (the tree writer's texts, web/jsproxy/KeptTexts.h), destroyed with the
  // device and never copied with it. Under the engine lock.
  class Kept {
   public:
    virtual ~Kept();
  };
  std::unique_ptr<Kept>& KeptOfDevice() const { return m_kept; }

 protected:
  // A class whose subtree needs a lock group of its own clears it in its
  // constructor.
  void SetSharesParentLock(bool shares) { m_sharesParentLock = shares; }

  // Sets class data that the tree shows (through presenters or operation
  // descriptions) to the value; the state generation moves when they
  // differ by ==, and only then.
  template <class T, class U>
  void SetShown(T& held, const U& value) {
    if (held == value) return;
    held = value;
    Changed();
  }
  // A real change of the device's state (core/EngineState.h).
  void Changed() { NoteChange(m_inTree); }
  // The same for its attributes and private attributes: within a
  // re-enumeration, which may remove one and set it again or replace them
  // all (FoundAgain), they are compared as a whole when it ends.
  void AttributesChanging();
  void AttributesChanged() {
    if (!m_attributesRebuilding) m_attributesDigestKnown = false;
    NoteChange(m_inTree && !m_attributesRebuilding);
  }
  void pPrivateAttributesChanging() override { AttributesChanging(); }
  void pPrivateAttributesChanged() override { AttributesChanged(); }
  void pAttributesReplacing() override { AttributesChanging(); }

  // Counts a real change of the device's state, `shown` when the tree the
  // pages see shows it: the device and its ancestors take the change's
  // number.
  void NoteChange(bool shown);

  // Detaches the device and everything below it: no parent link, no
  // associations, stale, answering its stored unique id. Takes no lock.
  static void DetachTree(Device& device);

  // A composite calls these when the child enters (sign 1) or leaves (sign
  // -1) its child list, so that the subtree counts above it follow.
  void ChildListChanged(Device& child, int32_t sign);

  void pSetAttributeImpl(const Attribute& attribute) override;
  void pRemoveAttributeImpl(const Common::string& name) override;
  void pAttributesReplaced() override;

 private:
  struct Run;

  void AddUnavailableEntry(const Common::string& operation, FilterReturn& reason);
  static void DropPass(const Common::shared_ptr<Device>& device, Run& run);
  static void MainPass(const Common::shared_ptr<Device>& device, Run& run);
  static void AssociationPass(const Common::shared_ptr<Device>& device, Run& run);
  static void LateReadPass(const Common::shared_ptr<Device>& device, Run& run);
  static void WriteOperationPass(const Common::shared_ptr<Device>& device, Run& run);
  // At the end of the outermost re-enumeration: the associations it rebuilt,
  // and the operation lists it left complete, compared with what they were.
  static void ComparePass(const std::vector<Common::shared_ptr<Device>>& rebuilt);
  // The rebuild of the lists or the associations starts (what they are is
  // kept as a digest, unless an earlier rebuild's comparison is still due)
  // or ends (compared with that digest).
  void BeginListsRebuild();
  void EndListsRebuild();
  void BeginAssociationsRebuild();
  void EndAssociationsRebuild();
  uint64_t ListsDigest() const;
  uint64_t AssociationsDigest() const;
  // The attributes and the private ones as a digest.
  uint64_t AttributesDigest() const;
  void EndAttributesRebuild();
  // Holds the device for the comparison at the end of the outermost
  // re-enumeration under way; false when none is.
  static bool ComparedAtPassEnd(const Common::shared_ptr<Device>& device);
  // Takes the association out of the list entry it is held by.
  void ReleaseAssociation(AssociationList::iterator held);
  // Calls Rediscovered on the devices whose discoveries ran.
  static void RediscoveredPass(Run& run);
  // The found key for a device a discovery of the running re-enumeration
  // publishes below `parent` now; false when none runs on this thread.
  static bool FoundKeyBelow(const Device& parent, uint64_t& key);
  // A copy of the child list to walk while the list may change.
  static std::vector<Common::shared_ptr<Device>> ChildrenOf(Device& device);

  // Links the device below the parent; owner is the shared pointer that
  // the parent's child list holds.
  void AttachTo(Device& parent, const Common::shared_ptr<Device>& owner);
  // The device and everything below it are in the tree, or not.
  static void SetInTree(Device& device, bool inTree);
  // Bring the index up to the values and the unique id the attributes hold.
  void Reindex();
  void ReindexValue(int slot);
  void ReindexUniqueId();

  Common::shared_ptr<Mutex> m_mutex;
  bool m_sharesParentLock;
  Device* m_parent;
  // The count cell of the child list's pointer to this device while it is
  // attached: GetSelf joins it instead of searching the list.
  int32_t* m_selfCount;
  OperationList m_available;
  bool m_operationsDirty;
  AssociationList m_associations;
  UnavailableOperationList m_unavailable;
  bool m_stale;
  bool m_detached;
  uint64_t m_foundKey;
  // The index (see TypeNumber and below).
  int32_t m_values[IndexedValues::kSlots];
  Common::string m_valueTexts[IndexedValues::kSlots];
  SubtreeValueCounts m_valueCounts;
  Device* m_listHolder;
  bool m_indexedById;
  Common::string m_indexedId;
  uint64_t m_attributeVersion;
  // While a re-enumeration rebuilds them: what the lists, the associations
  // and the attributes were before it, as digests. Each digest is kept as
  // the last rebuild left it, while nothing changed them since, so that a
  // rebuild works out only the digest of what it left.
  uint64_t m_listsBefore = 0;
  uint64_t m_associationsBefore = 0;
  uint64_t m_attributesBefore = 0;
  uint64_t m_listsDigest = 0;
  uint64_t m_associationsDigest = 0;
  uint64_t m_attributesDigest = 0;
  bool m_listsRebuilding = false;
  bool m_associationsRebuilding = false;
  bool m_attributesRebuilding = false;
  bool m_listsDigestKnown = false;
  bool m_associationsDigestKnown = false;
  bool m_attributesDigestKnown = false;
  bool m_inTree = false;  // see ShowAsTree
  // The number of the last change shown at or below the device.
  uint64_t m_changedAt = 0;
  mutable std::unique_ptr<Kept> m_kept;
};

}  // namespace Core
