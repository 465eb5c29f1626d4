/*
 * Implements scripted devices and operations that exercise the device model without hardware. A
 * device's Accept goes through Dispatch to the operation's VisitTest, which logs the run, looks up
 * the script by the device's unique id and publishes children or attributes back into the device.
 * The script and its log are one process-wide state behind a mutex, while the operation lists
 * belong to each device class, so a test starts with Script::Reset and then adds its operations
 * and script entries.
 */
#include "tests/core/support/TestTree.h"

#include "core/Filter.h"
#include "core/OperationReturn.h"

namespace TestTree {

namespace {

struct ScriptState {
  std::mutex lock;
  std::map<std::string, std::vector<ChildSpec>> children;
  std::map<std::string, std::map<std::string, std::string>> attributes;
  std::vector<std::string> log;
};

ScriptState& State() {
  static ScriptState* const state = new ScriptState();
  return *state;
}

class FakeFilter : public Core::Filter {
 public:
  explicit FakeFilter(const FakeOperation::Verdict& verdict) : m_verdict(verdict) {}

 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    // A null reason means available. That is also the answer when no verdict was set or the device
    // handle is empty, and the verdict is not called in either case.
    const char* reason = m_verdict && device.Get() != nullptr ? m_verdict(*device) : nullptr;
    return reason != nullptr ? Core::FilterReturn(reason) : Core::FilterReturn();
  }

  FakeOperation::Verdict m_verdict;
};

}  // namespace

std::string Text(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

Core::OperationReturn Dispatch(Core::Device& device, Core::VisitorDevice& visitor) {
  // This status stands unless the visitor also implements TestVisitor, so an operation meant for
  // another device family comes back as not reachable instead of being run.
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
  if (TestVisitor* test = dynamic_cast<TestVisitor*>(&visitor)) {
    result = test->VisitTest(device);
  }
  return result;
}

DevicePtr Root::Make() {
  Root* root = new Root();
  // The root now holds a handle to itself, a cycle that keeps it alive after the caller drops its
  // own handle. Only ReleaseSelf breaks it.
  root->m_self = DevicePtr(root);
  return root->m_self;
}

Root::Root() : m_isCopy(false) {
  SetAttribute(Core::Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_MOD_ROOT));
  SetAttribute(Core::Attribute(ATTR_NAME_UNIQUE_ID, "MR:0"));
}

// m_self is left empty on purpose: copying it would make the copy's GetSelf return the original
// root. Clone fills it in with the copy's own handle.
Root::Root(const Root& other) : Core::DeviceComposite(other), TestRegistry<Root>(), m_isCopy(true) {}

DevicePtr Root::GetSelf() { return m_self.Get() != nullptr ? m_self : Core::DeviceComposite::GetSelf(); }

bool Root::IsSameDevice(const Core::Device& other) const {
  return dynamic_cast<const Root*>(&other) != nullptr;
}

DevicePtr Root::Clone() const {
  Root* copy = new Root(*this);
  copy->m_self = DevicePtr(copy);
  return copy->m_self;
}

Core::OperationReturnList Root::Reset() {
  Core::OperationReturnList results = Core::DeviceComposite::Reset();
  // Only a copy lets go of itself here; a root from Make survives any number of resets. The
  // results are already in a local, so nothing of the object is needed after the release.
  if (m_isCopy) {
    ReleaseSelf();
  }
  return results;
}

void Root::ReleaseSelf() {
  // The extra handle keeps the root alive until m_self has been overwritten. Without it, dropping
  // the last reference could destroy the object in the middle of the assignment to its own member.
  DevicePtr held = m_self;
  m_self = DevicePtr();
}

Node::Node(const std::string& key, const char* type, bool ownLockGroup) : m_key(key) {
  SetAttribute(Core::Attribute(ATTR_NAME_TYPE, type));
  SetSharesParentLock(!ownLockGroup);
}

Node::Node(const Node& other) : Core::DeviceComposite(other), TestRegistry<Node>(), m_key(other.m_key) {}

bool Node::IsSameDevice(const Core::Device& other) const {
  const Node* node = dynamic_cast<const Node*>(&other);
  // The parent plays no part: nodes with key "A" and the same type under two different parents
  // count as the same device, though their unique ids differ.
  return node != nullptr && node->m_key == m_key &&
         node->GetValueString(ATTR_NAME_TYPE) == GetValueString(ATTR_NAME_TYPE);
}

DevicePtr Node::Clone() const { return DevicePtr(new Node(*this)); }

Common::string Node::pUniqueIdImpl() {
  DevicePtr parent = GetParent();
  const Common::string key(m_key.c_str());
  // Ids build up from the top: node "A" under the root is "MR:0,A", and a leaf "B" below it is
  // "MR:0,A,B". These are the strings to pass to SetChildren and SetAttribute.
  return parent.Get() != nullptr ? parent->GetUniqueId() + "," + key : key;
}

Leaf::Leaf(const std::string& key, const char* type) : m_key(key) {
  SetAttribute(Core::Attribute(ATTR_NAME_TYPE, type));
}

Leaf::Leaf(const Leaf& other) : Core::Device(other), TestRegistry<Leaf>(), m_key(other.m_key) {}

bool Leaf::IsSameDevice(const Core::Device& other) const {
  const Leaf* leaf = dynamic_cast<const Leaf*>(&other);
  return leaf != nullptr && leaf->m_key == m_key;
}

DevicePtr Leaf::Clone() const { return DevicePtr(new Leaf(*this)); }

Common::string Leaf::pUniqueIdImpl() {
  DevicePtr parent = GetParent();
  const Common::string key(m_key.c_str());
  return parent.Get() != nullptr ? parent->GetUniqueId() + "," + key : key;
}

void Script::Reset() {
  {
    // The lock covers the script's maps and log only. The registries cleared after this block have
    // no lock, so call Reset while no other thread is walking an operation list.
    ScriptState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.children.clear();
    state.attributes.clear();
    state.log.clear();
  }
  TestRegistry<Root>::Clear();
  TestRegistry<Node>::Clear();
  TestRegistry<Leaf>::Clear();
}

void Script::SetChildren(const std::string& parentId, const std::vector<ChildSpec>& children) {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Replaces the parent's earlier list, so a second discovery can be scripted to find fewer or
  // other children. SetAttribute, in contrast, adds to what is there.
  state.children[parentId] = children;
}

void Script::SetAttribute(const std::string& deviceId, const std::string& name, const std::string& value) {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.attributes[deviceId][name] = value;
}

std::vector<ChildSpec> Script::Children(const std::string& parentId) {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  auto found = state.children.find(parentId);
  // Hands out a copy, so the lock is free again while the caller publishes. An id without a script
  // gives an empty list, and find keeps the lookup from adding an entry.
  return found != state.children.end() ? found->second : std::vector<ChildSpec>();
}

std::map<std::string, std::string> Script::Attributes(const std::string& deviceId) {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  auto found = state.attributes.find(deviceId);
  return found != state.attributes.end() ? found->second : std::map<std::string, std::string>();
}

void Script::Log(const std::string& entry) {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.log.push_back(entry);
}

std::vector<std::string> Script::TakeLog() {
  ScriptState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  std::vector<std::string> log;
  log.swap(state.log);
  return log;
}

DevicePtr MakeChild(const ChildSpec& spec) {
  DevicePtr child;
  if (spec.leaf) {
    child = DevicePtr(new Leaf(spec.key, spec.type != nullptr ? spec.type : kLeafType));
  } else {
    // The ownLockGroup setting takes effect for nodes only; the leaf branch does not look at it.
    child = DevicePtr(new Node(spec.key, spec.type != nullptr ? spec.type : kNodeType, spec.ownLockGroup));
  }
  for (const auto& attribute : spec.attributes) {
    child->SetAttribute(Core::Attribute(attribute.first.c_str(), attribute.second.c_str()));
  }
  return child;
}

FakeOperation::FakeOperation(const std::string& name, int32_t type, int32_t passFlags)
    : Core::DeviceOperation(passFlags),
      m_name(name),
      m_type(type),
      m_status(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS) {}

void FakeOperation::SetUnavailable(const char* reason) {
  // Captures the pointer, not the text, so the reason must outlive the operation and its filters,
  // as a string literal does.
  m_verdict = [reason](Core::Device&) { return reason; };
}

Common::shared_ptr<Core::Filter> FakeOperation::pFilterImpl() const {
  // The filter takes its own copy of the verdict. A later SetVerdict reaches only filters made
  // after it.
  return Common::shared_ptr<Core::Filter>(new FakeFilter(m_verdict));
}

Core::OperationReturn FakeOperation::VisitTest(Core::Device& device) {
  const std::string id = Text(device.GetUniqueId());
  // Logged before anything else, so a run whose body reports a failure still shows in the log.
  Script::Log(m_name + "@" + id);
  Common::shared_ptr<Core::ReenumerationContext> context = GetContext();
  m_lastContext =
      context.Get() == nullptr
          ? std::string("none")
          : std::to_string(context->Phase()) + ":" +
                Text(context->GetValue(Core::ReenumerationContext::ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID));
  // A body replaces the scripted behaviour and the status from SetStatus: what it returns is the
  // answer.
  if (m_body) {
    return m_body(device, *this);
  }
  // Types other than discover and read publish nothing and only answer the status.
  if (m_type == TYPE_DISCOVER) {
    for (const ChildSpec& spec : Script::Children(id)) {
      Core::DevicePublisher::Publish(device, MakeChild(spec));
    }
  } else if (m_type == TYPE_READ) {
    for (const auto& attribute : Script::Attributes(id)) {
      Core::AttributePublisher::Publish(device,
                                        Core::Attribute(attribute.first.c_str(), attribute.second.c_str()));
    }
  }
  return Core::OperationReturn(m_status.c_str());
}

FakeHandle MakeOperation(const std::string& name, int32_t type, int32_t passFlags) {
  // The handle's OperationPtr owns the new operation; the raw pointer beside it stays valid as
  // long as the handle or a registry holds a reference.
  return FakeHandle(new FakeOperation(name, type, passFlags));
}

std::vector<std::string> Available(Core::Device& device) {
  std::vector<std::string> names;
  for (auto it = device.OperationsBegin(); it != device.OperationsEnd(); ++it) {
    names.push_back(Text((*it)->Name()));
  }
  return names;
}

std::vector<std::string> Unavailable(Core::Device& device) {
  std::vector<std::string> entries;
  for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd(); ++it) {
    entries.push_back(Text((*it)->GetValueString(Core::OperationReturn::ATTR_NAME_OPERATION_NAME)) + ":" +
                      Text((*it)->GetValueString(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON)));
  }
  return entries;
}

std::vector<std::string> ChildIds(Core::Device& device) {
  std::vector<std::string> ids;
  for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
    ids.push_back(Text((*it)->GetUniqueId()));
  }
  return ids;
}

std::vector<std::string> Results(const Core::OperationReturnList& results) {
  std::vector<std::string> texts;
  for (auto it = results.Begin(); it != results.End(); ++it) {
    texts.push_back(Text(it->GetValueString(Core::OperationReturn::ATTR_NAME_OPERATION_NAME)) + "=" +
                    Text(it->GetValueString(Core::OperationReturn::ATTR_NAME_STATUS)));
  }
  return texts;
}

}  // namespace TestTree
