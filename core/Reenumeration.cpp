// The re-enumeration engine: the five passes of Device::pReenumerateImpl.

#include <vector>

#include "common/Stopwatch.h"
#include "common/Stream.h"
#include "core/Device.h"
#include "core/DeviceEvent.h"
#include "core/DeviceFactory.h"
#include "core/DeviceLock.h"
#include "core/Framework.h"
#include "core/OperationRegistry.h"
#include "core/PassMemo.h"
#include "core/VisitorDebugXML.h"
#include "core/WriteRun.h"

namespace Core {

namespace {

DeviceEventPublisher& BeforeReenumeratePublisher() {
  // Never destroyed: subscribers live for the life of the process.
  static DeviceEventPublisher* const publisher = new DeviceEventPublisher();
  return *publisher;
}

// Null when the device holds no operations of its own; the passes then skip straight to its
// children.
OperationRegistry* RegistryOf(Device& device) { return dynamic_cast<OperationRegistry*>(&device); }

// The devices whose lists or associations the re-enumerations under way on
// this thread (one may run inside another's operation) started to rebuild:
// the outermost compares them when it ends.
thread_local std::vector<Common::shared_ptr<Device>>* g_rebuilt = nullptr;

// The discovery that runs on this thread: the device it runs on, its place
// among that device's operations, and how many devices it published so far.
struct Discovering {
  const Device* device;
  uint32_t operation;
  // Raised before it is used, so the first device published gets 1.
  uint32_t published;
};
// Null while no discovery runs. It points at a local of MainPass, which puts the previous pointer
// back once the operation returns.
thread_local Discovering* g_discovering = nullptr;

void WriteTreeDump() {
  // The dump starts at the root whichever device the re-enumeration started at; without a root
  // nothing is written.
  Common::shared_ptr<Device> root = DeviceFactory().GetRootDevice();
  if (root.Get() == nullptr) {
    return;
  }
  Common::shared_ptr<Common::OutputStream> stream(new Common::OutputStreamToFile(GetTreeDumpPath(), false));
  VisitorDebugXML dump(stream);
  dump.Visit(*root);
}

}  // namespace

// State handed down through the passes of one run. It refers to the caller's predicate and to the
// result list of pReenumerateImpl, so it must not outlive that call.
struct Device::Run {
  ReenumeratePredicate& predicate;
  Common::shared_ptr<ReenumerationContext> context;
  OperationReturnList& results;
  // The devices whose discoveries ran, in the order reached, each with the
  // names of those that succeeded.
  std::vector<std::pair<Common::shared_ptr<Device>, std::vector<Common::string>>> rediscovered = {};
};

OperationReturnList Device::Reenumerate(ReenumeratePredicate& predicate) {
  DeviceLock lock(*this);
  // The refusal comes before the notification, so subscribers do not hear of a run that will not
  // happen. The caller gets a list with a single failure in it.
  if (WithholdsChange("re-enumerates the held tree")) {
    OperationReturnList refused;
    refused.PushBack(OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE));
    return refused;
  }
  NotifyBeforeReenumerate();
  return pReenumerateImpl(predicate);
}

void Device::NotifyBeforeReenumerate() { BeforeReenumeratePublisher().Notify(GetSelf()); }

bool Device::Subscribe(const Common::string& eventType,
                       Common::shared_ptr<DeviceEventSubscriber> subscriber) {
  if (eventType != ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE) {
    return false;
  }
  // One publisher serves the whole process, so the subscriber hears of re-enumerations started at
  // every device, not just at this one.
  BeforeReenumeratePublisher().AddSubscriber(subscriber);
  return true;
}

// Runs the passes over the subtree of this device and gathers every operation's result in one
// list, ended by a closing entry. Reenumerate already holds the device's lock when it calls this,
// and the passes lock the same device again, so DeviceLock has to allow nested use on one thread.
OperationReturnList Device::pReenumerateImpl(ReenumeratePredicate& predicate) {
  DeviceLock lock(*this);
  PassMemo::Scope memo;
  Common::Stopwatch watch;
  OperationReturnList results;
  Common::shared_ptr<ReenumerationContext> context(new ReenumerationContext(1));
  context->SetValue(ReenumerationContext::ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID,
                    GetValueString(ATTR_NAME_UNIQUE_ID));
  Run run{predicate, context, results};

  // A device that is not in the tree has no owning pointer to walk from.
  const Common::shared_ptr<Device> self = GetSelf();
  if (self.Get() != nullptr) {
    std::vector<Common::shared_ptr<Device>> rebuilt;
    // A run nested in another's operation finds the pointer set, adds its devices to the outer
    // list and leaves the comparison to the outer run.
    const bool outermost = g_rebuilt == nullptr;
    if (outermost) g_rebuilt = &rebuilt;
    // Clears the pointer on every way out, exceptions included, because the vector it points at is
    // a local of this block.
    struct Outermost {
      bool is;
      ~Outermost() {
        if (is) g_rebuilt = nullptr;
      }
    } reset{outermost};
    // The order matters: old associations go before children can be dropped, and new ones are made
    // once the children are settled. The phase turns to 2 only after that, so the late reads can
    // tell they run on a complete tree.
    DropPass(self, run);
    MainPass(self, run);
    AssociationPass(self, run);
    context->SetPhase(2);
    LateReadPass(self, run);
    RediscoveredPass(run);
    WriteOperationPass(self, run);
    if (outermost) ComparePass(rebuilt);
  }

  if (IsTreeDumpEnabled()) {
    WriteTreeDump();
  }

  // Added last, and also when the device is not in the tree and no pass ran. The time, if enabled,
  // covers the passes and the tree dump.
  OperationReturn closing;
  AttributePublisher::Publish(closing, Attribute(OperationReturn::ATTR_NAME_UNIQUE_ID, GetUniqueId()));
  AttributePublisher::Publish(
      closing, Attribute(OperationReturn::ATTR_NAME_OPERATION_NAME, OPERATION_DEVICE_INTERFACE));
  if (IsOperationTimingEnabled()) {
    AttributePublisher::Publish(
        closing, Attribute(OperationReturn::ATTR_NAME_PERFORM_TIME, FormatSeconds(watch.ElapsedSeconds())));
  }
  results.PushBack(closing);
  return results;
}

void Device::DropPass(const Common::shared_ptr<Device>& device, Run& run) {
  DeviceLock lock(*device);
  // Tested before the rebuild begins, so a device already being rebuilt by an outer run is not
  // listed for its associations again.
  if (!device->m_associationsRebuilding) g_rebuilt->push_back(device);
  device->BeginAssociationsRebuild();
  // Begin is read anew each turn because a removal changes the list being walked.
  while (!device->m_associations.IsEmpty()) {
    device->RemoveAssociation(*device->m_associations.Begin());
  }
  if (run.predicate.ShouldDescend(device)) {
    // The descent works on a copy of the child list, whose pointers also keep the children alive
    // while it runs.
    const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*device);
    for (auto it = children.begin(); it != children.end(); ++it) {
      DropPass(*it, run);
    }
  }
}

// Rebuilds one device and then its children: marks the children stale, runs the reads and
// discoveries, drops the children still marked, orders the rest and descends. Going from the top
// down lets a child found by this device's discovery be visited in the same run.
void Device::MainPass(const Common::shared_ptr<Device>& device, Run& run) {
  DeviceLock lock(*device);
  if (!device->m_listsRebuilding) g_rebuilt->push_back(device);
  device->BeginListsRebuild();
  device->m_available.Clear();
  device->m_unavailable.Clear();

  if (run.predicate.ShouldExpireChildren(device)) {
    for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      // Only a child not yet marked counts as a tree change. One still marked after the operations
      // below have run is removed, unless the predicate keeps it.
      if ((*it)->IsRediscoverable() && !(*it)->m_stale && run.predicate.ShouldExpireChild(device, *it)) {
        (*it)->m_stale = true;
        TreeChanged();
      }
    }
  }

  // The results of this device's operations follow these.
  const size_t resultsBefore = run.results.Size();
  bool discovered = false;
  std::vector<Common::string> succeeded;
  if (OperationRegistry* registry = RegistryOf(*device)) {
    // Counts every operation, also those skipped or filtered out, so a discovery's place does not
    // depend on which others ran.
    uint32_t place = 0;
    for (OperationList::iterator it = registry->OperationsBegin(); it != registry->OperationsEnd();
         ++it, ++place) {
      const Common::shared_ptr<DeviceOperation>& operation = *it;
      const int32_t type = operation->Type();
      if (type != DeviceOperation::TYPE_READ && type != DeviceOperation::TYPE_DISCOVER) {
        continue;
      }
      const Common::string& name = operation->Name();
      FilterReturn verdict = operation->Filter()->Apply(device);
      if (!verdict.IsAvailable()) {
        // An operation its filter rejects is listed with the reason and neither runs nor appears
        // among the available ones.
        device->AddUnavailableEntry(name, verdict);
        continue;
      }
      const bool runsInMainPass = (operation->PassFlags() & DeviceOperation::PASS_MAIN) != 0;
      if (runsInMainPass &&
          ((type == DeviceOperation::TYPE_READ && run.predicate.ShouldRead(device, name)) ||
           (type == DeviceOperation::TYPE_DISCOVER && run.predicate.ShouldDiscover(device, name)))) {
        // The operation holds this run's context only while it runs; the default context is put
        // back below.
        operation->SetContext(run.context);
        Discovering discovering{device.Get(), place, 0};
        Discovering* const outer = g_discovering;
        // Set for discoveries only; FoundKeyBelow reads it while the operation publishes devices.
        if (type == DeviceOperation::TYPE_DISCOVER) g_discovering = &discovering;
        const OperationReturn result = device->Perform(operation);
        g_discovering = outer;
        run.results.PushBack(result);
        if (type == DeviceOperation::TYPE_DISCOVER) {
          discovered = true;
          if (result.IsSuccess()) succeeded.push_back(name);
        }
      }
      operation->SetContext(ReenumerationContext::Default());
      // Listed as available even when the pass flags or the predicate kept it from running.
      device->m_available.PushBack(operation);
    }
  }
  // Recorded as soon as one discovery ran, even if none succeeded; the list of names is then
  // empty.
  if (discovered) run.rediscovered.emplace_back(device, std::move(succeeded));

  // The device's discoveries that were to run and failed or could not run;
  // worked out only when a child was not found again.
  auto failedDiscoveries = [&]() {
    std::vector<Common::string> failed;
    OperationRegistry* registry = RegistryOf(*device);
    if (registry == nullptr) {
      return failed;
    }
    // Steps over the results that were there before this device's turn: with 5 of them, the search
    // starts at the sixth.
    OperationReturnList::iterator first = run.results.Begin();
    for (size_t i = 0; i < resultsBefore; ++i) {
      ++first;
    }
    for (OperationList::iterator it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
      const Common::string& name = (*it)->Name();
      if ((*it)->Type() != DeviceOperation::TYPE_DISCOVER ||
          ((*it)->PassFlags() & DeviceOperation::PASS_MAIN) == 0 ||
          !run.predicate.ShouldDiscover(device, name)) {
        continue;
      }
      // Stays true for a discovery without an unavailable entry or failed result. Either one,
      // matched by operation name, makes it false and ends the search.
      bool settled = true;
      for (UnavailableOperationList::iterator entry = device->m_unavailable.Begin();
           settled && entry != device->m_unavailable.End(); ++entry) {
        settled = !((*entry)->GetValueString(OperationReturn::ATTR_NAME_OPERATION_NAME) == name);
      }
      for (OperationReturnList::iterator result = first; settled && result != run.results.End(); ++result) {
        settled = !(result->GetValueString(OperationReturn::ATTR_NAME_OPERATION_NAME) == name) ||
                  result->IsSuccess();
      }
      if (!settled) {
        failed.push_back(name);
      }
    }
    return failed;
  };

  // Children not found again by the discovery are dropped before the descent,
  // unless the predicate keeps those of a discovery that did not succeed.
  std::vector<Common::string> failed;
  bool failedKnown = false;
  for (DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd();) {
    // The failed discoveries are worked out at the first stale child and reused for the others.
    if ((*it)->m_stale && !failedKnown) {
      failed = failedDiscoveries();
      failedKnown = true;
    }
    // With no failed discovery the predicate is not asked, and the stale child goes. A child that
    // is kept loses its mark, so the removal below passes it by.
    if ((*it)->m_stale && !failed.empty() && run.predicate.ShouldKeepChild(device, *it, failed)) {
      (*it)->m_stale = false;
      TreeChanged();
    }
    if ((*it)->m_stale) {
      // Removal yields the iterator to go on with, so the loop advances only in the other branch.
      it = device->RemoveDevice(*it);
    } else {
      ++it;
    }
  }
  // Found again, made anew or moved (an array reshaped onto other drives
  // is another array), each child takes the place a discovery of the whole
  // estate gives it.
  if (device->OrderChildren()) {
    TreeChanged();
    device->Changed();
  }

  if (run.predicate.ShouldDescend(device)) {
    // Copied after the removals and the ordering, so the descent meets the new children in their
    // final order.
    const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*device);
    for (auto it = children.begin(); it != children.end(); ++it) {
      MainPass(*it, run);
    }
  }
}

// Runs when the main pass has finished with the whole subtree, so an association can refer to
// devices found anywhere in it.
void Device::AssociationPass(const Common::shared_ptr<Device>& device, Run& run) {
  DeviceLock lock(*device);
  if (OperationRegistry* registry = RegistryOf(*device)) {
    for (OperationList::iterator it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
      const Common::shared_ptr<DeviceOperation>& operation = *it;
      if (operation->Type() != DeviceOperation::TYPE_ASSOCIATION ||
          (operation->PassFlags() & DeviceOperation::PASS_ASSOCIATION) == 0) {
        continue;
      }
      const Common::string& name = operation->Name();
      // Asked before the filter, unlike in the main pass: an operation the predicate refuses
      // leaves no unavailable entry.
      if (!run.predicate.ShouldAssociate(device, name)) {
        continue;
      }
      FilterReturn verdict = operation->Filter()->Apply(device);
      if (verdict.IsAvailable()) {
        run.results.PushBack(device->Perform(operation));
      } else {
        device->AddUnavailableEntry(name, verdict);
      }
    }
  }
  if (run.predicate.ShouldDescend(device)) {
    const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*device);
    for (auto it = children.begin(); it != children.end(); ++it) {
      AssociationPass(*it, run);
    }
  }
}

// Runs the reads flagged for the late pass again; the operation lists stay as
// the main pass left them.
void Device::LateReadPass(const Common::shared_ptr<Device>& device, Run& run) {
  DeviceLock lock(*device);
  // Children go first here, so a late read of a device can build on what the late reads below it
  // found.
  if (run.predicate.ShouldDescend(device)) {
    const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*device);
    for (auto it = children.begin(); it != children.end(); ++it) {
      LateReadPass(*it, run);
    }
  }
  if (OperationRegistry* registry = RegistryOf(*device)) {
    for (OperationList::iterator it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
      const Common::shared_ptr<DeviceOperation>& operation = *it;
      if (operation->Type() != DeviceOperation::TYPE_READ) {
        continue;
      }
      const Common::string& name = operation->Name();
      FilterReturn verdict = operation->Filter()->Apply(device);
      // A read flagged for both passes runs twice in one run. A rejection by the filter adds no
      // entry here, since the main pass has already listed what was unavailable.
      if (verdict.IsAvailable() && (operation->PassFlags() & DeviceOperation::PASS_LATE_READ) != 0 &&
          run.predicate.ShouldRead(device, name)) {
        operation->SetContext(run.context);
        run.results.PushBack(device->Perform(operation));
        operation->SetContext(ReenumerationContext::Default());
      }
    }
  }
}

// Gives a device being published a key that sorts by operation and then by order of publication.
// Outside a discovery it returns false and leaves the key untouched.
bool Device::FoundKeyBelow(const Device& parent, uint64_t& key) {
  if (g_discovering == nullptr) return false;
  // Its own discoveries after those of the devices above it, which run
  // first (they may publish below it before its turn comes).
  const uint64_t own = g_discovering->device == &parent ? uint64_t{1} << 62 : 0;
  // The operation's place fills the bits from 32 up and the count the lower 32. The first device
  // published by the operation at place 2 gets 2 * 4294967296 + 1 = 8589934593, plus bit 62 if the
  // discovery runs on the parent itself.
  key = own | uint64_t{g_discovering->operation} << 32 | ++g_discovering->published;
  return true;
}

void Device::RediscoveredPass(Run& run) {
  for (auto& [device, succeeded] : run.rediscovered) {
    DeviceLock lock(*device);
    // A device may have been dropped after its discoveries ran; the run's pointer keeps it alive,
    // but it is not told.
    if (!device->m_stale && !device->m_detached) device->Rediscovered(succeeded);
  }
}

void Device::WriteOperationPass(const Common::shared_ptr<Device>& device, Run& run) {
  DeviceLock lock(*device);
  // Set even when the predicate skips the listing; ComparePass then leaves the lists of this
  // device uncompared.
  device->m_operationsDirty = true;
  if (!run.predicate.ShouldSkipWriteOperations()) {
    device->ListWriteOperations(run.predicate);
  }
  if (run.predicate.ShouldDescend(device)) {
    const std::vector<Common::shared_ptr<Device>> children = ChildrenOf(*device);
    for (auto it = children.begin(); it != children.end(); ++it) {
      WriteOperationPass(*it, run);
    }
  }
}

// True when a run on this thread has taken the device on for its ComparePass; false when no run is
// under way to do so.
bool Device::ComparedAtPassEnd(const Common::shared_ptr<Device>& device) {
  if (g_rebuilt == nullptr) return false;
  g_rebuilt->push_back(device);
  return true;
}

// A device can be listed more than once, for its associations and for its lists, and each entry
// ends all kinds of rebuild. The End calls must therefore accept a rebuild that has ended or never
// began.
void Device::ComparePass(const std::vector<Common::shared_ptr<Device>>& rebuilt) {
  for (const Common::shared_ptr<Device>& device : rebuilt) {
    DeviceLock lock(*device);
    device->EndAttributesRebuild();
    device->EndAssociationsRebuild();
    // Lists whose write operations wait to be listed are compared once they are.
    if (!device->m_operationsDirty) device->EndListsRebuild();
  }
}

}  // namespace Core
