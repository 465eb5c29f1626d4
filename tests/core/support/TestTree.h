#pragma once

// A small device family for testing the device model by hand: a root, a
// composite node and a leaf, each with its own resettable operation registry
// and one visitor interface that every fake operation implements. Fake
// operations are scripted: discovery publishes the children a script lists
// for the visited device's unique id, reads copy scripted attributes, and
// every run is logged as "NAME@unique id".

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/DeviceComposite.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationRegistry.h"

namespace TestTree {

constexpr char kNodeType[] = "ATTR_VALUE_TYPE_TEST_NODE";
constexpr char kLeafType[] = "ATTR_VALUE_TYPE_TEST_LEAF";

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::DeviceOperation> OperationPtr;

// The visitor interface of every test class.
class TestVisitor {
 public:
  virtual ~TestVisitor() {}
  virtual Core::OperationReturn VisitTest(Core::Device& device) = 0;
};

// A class-wide operation list that tests can empty.
template <class Tag>
class TestRegistry : public Core::OperationRegistry {
 public:
  Core::OperationList::iterator OperationsBegin() override { return List().Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return List().End(); }
  void AddOperation(const OperationPtr& operation) override { List().PushBack(operation); }

  static void Add(const OperationPtr& operation) { List().PushBack(operation); }
  static void Clear() { List().Clear(); }

 private:
  static Core::OperationList& List() {
    static Core::OperationList list;
    return list;
  }
};

// Dispatches to TestVisitor like a schema class does to its own interface.
Core::OperationReturn Dispatch(Core::Device& device, Core::VisitorDevice& visitor);

// The root: type "ATTR_VALUE_TYPE_MOD_ROOT", unique id "MR:0". It stands in
// for the schema's root, whose self handle needs a Common::shared_ptr that
// adopts an existing count: here the root holds a pointer to itself until
// ReleaseSelf (a copy made by CloneTree releases it in Reset, as the event
// threads reset every copy they make).
class Root : public Core::DeviceComposite, public TestRegistry<Root> {
 public:
  // A root that owns itself; call ReleaseSelf when done.
  static DevicePtr Make();
  Root();
  Root(const Root& other);

  DevicePtr GetSelf() override;
  bool IsSameDevice(const Core::Device& other) const override;
  DevicePtr Clone() const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override { return Dispatch(*this, visitor); }
  Core::OperationReturnList Reset() override;
  void ReleaseSelf();

 private:
  Common::string pUniqueIdImpl() override { return "MR:0"; }

  DevicePtr m_self;
  bool m_isCopy;
};

// A composite whose unique id is its parent's id, "," and its key (its key
// alone without a parent); the same device as another node of the same type
// and key.
class Node : public Core::DeviceComposite, public TestRegistry<Node> {
 public:
  Node(const std::string& key, const char* type = kNodeType, bool ownLockGroup = false);
  Node(const Node& other);

  bool IsSameDevice(const Core::Device& other) const override;
  DevicePtr Clone() const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override { return Dispatch(*this, visitor); }
  std::string Key() const { return m_key; }

 private:
  Common::string pUniqueIdImpl() override;

  std::string m_key;
};

// A leaf with the same identity rules as Node.
class Leaf : public Core::Device, public TestRegistry<Leaf> {
 public:
  explicit Leaf(const std::string& key, const char* type = kLeafType);
  Leaf(const Leaf& other);

  bool IsSameDevice(const Core::Device& other) const override;
  DevicePtr Clone() const override;
  Core::OperationReturn Accept(Core::VisitorDevice& visitor) override { return Dispatch(*this, visitor); }

 private:
  Common::string pUniqueIdImpl() override;

  std::string m_key;
};

// What a scripted discovery publishes under a device.
struct ChildSpec {
  bool leaf = false;
  std::string key;
  const char* type = nullptr;  // the class's default type when null
  bool ownLockGroup = false;
  std::map<std::string, std::string> attributes;
};

// Shared state of the fake operations; thread-safe, since event threads run
// them. Reset() empties it and every test registry.
class Script {
 public:
  static void Reset();
  // Children that discovery publishes under the device with that unique id.
  static void SetChildren(const std::string& parentId, const std::vector<ChildSpec>& children);
  // Attributes that reads write into the device with that unique id.
  static void SetAttribute(const std::string& deviceId, const std::string& name, const std::string& value);
  static std::vector<ChildSpec> Children(const std::string& parentId);
  static std::map<std::string, std::string> Attributes(const std::string& deviceId);

  static void Log(const std::string& entry);
  static std::vector<std::string> TakeLog();
};

// A fake operation of any type. Its filter answers the verdict it is given;
// its visit logs "NAME@id", then runs the body (by default: discovery
// publishes the scripted children, reads copy the scripted attributes) and
// answers the status.
class FakeOperation : public Core::DeviceOperation, public TestVisitor {
 public:
  typedef std::function<Core::OperationReturn(Core::Device&, FakeOperation&)> Body;
  typedef std::function<const char*(Core::Device&)> Verdict;  // null: available

  FakeOperation(const std::string& name, int32_t type, int32_t passFlags);

  void SetBody(const Body& body) { m_body = body; }
  void SetVerdict(const Verdict& verdict) { m_verdict = verdict; }
  // Every device: unavailable with that reason.
  void SetUnavailable(const char* reason);
  void SetStatus(const char* status) { m_status = status; }

  Core::OperationReturn VisitTest(Core::Device& device) override;
  // The context's phase and source id seen by the last run, as "phase:id".
  std::string LastContext() const { return m_lastContext; }

 private:
  Common::string pNameImpl() const override { return m_name.c_str(); }
  int32_t pTypeImpl() const override { return m_type; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  std::string m_name;
  int32_t m_type;
  Body m_body;
  Verdict m_verdict;
  std::string m_status;
  std::string m_lastContext;
};

// A fake operation held as the device model holds operations, with access to
// its fake side (Common::shared_ptr does not convert between classes).
class FakeHandle {
 public:
  explicit FakeHandle(FakeOperation* operation) : m_pointer(operation), m_fake(operation) {}
  FakeOperation* operator->() const { return m_fake; }
  FakeOperation& operator*() const { return *m_fake; }
  operator OperationPtr() const { return m_pointer; }
  const OperationPtr& Pointer() const { return m_pointer; }

 private:
  OperationPtr m_pointer;
  FakeOperation* m_fake;
};

FakeHandle MakeOperation(const std::string& name, int32_t type, int32_t passFlags = 7);

// Builds the subtree a script describes (without running any operation).
DevicePtr MakeChild(const ChildSpec& spec);
// Texts of a device's available operations / unavailable entries ("NAME" or
// "NAME:REASON"), in list order.
std::vector<std::string> Available(Core::Device& device);
std::vector<std::string> Unavailable(Core::Device& device);
// Unique ids of the children, in order.
std::vector<std::string> ChildIds(Core::Device& device);
// "NAME=STATUS" of each result, in order.
std::vector<std::string> Results(const Core::OperationReturnList& results);

std::string Text(const Common::string& text);

}  // namespace TestTree
