#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "common/Allocator.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/AttributeSource.h"

namespace Core {

class Capability;
typedef Common::list<Common::shared_ptr<Capability>> CapabilityList;

// Receives child capabilities.
class CapabilitySubscriber {
 public:
  virtual ~CapabilitySubscriber();
  virtual void AddCapability(Common::shared_ptr<Capability> child) = 0;
  virtual void RemoveCapability(Common::shared_ptr<Capability> child) = 0;
};

// Base of the operations that describe their arguments.
class CapabilityPublisher {
 public:
  virtual ~CapabilityPublisher();

  static void Publish(CapabilitySubscriber& subscriber, const Common::shared_ptr<Capability>& capability);
};

// A node of the tree that describes an operation's arguments: a root
// ("ATTR_NAME_CAPABILITY"), an argument ("ATTR_NAME_CAPABILITY_CLASS") or an
// allowed value ("ATTR_NAME_CAPABILITY_INSTANCE"). Insertion and the default
// walk go by the kind key, not by the class. Copies share their children;
// Clone makes an independent tree.
class Capability : public AttributePublisher,
                   public AttributeSource,
                   public CapabilitySubscriber,
                   public Common::CountedInPlace,
                   public Common::LocalStaticAllocator<Capability, 10000, 8> {
 public:
  static constexpr char ATTR_NAME_CAPABILITY[] = "ATTR_NAME_CAPABILITY";
  static constexpr char ATTR_NAME_CAPABILITY_CLASS[] = "ATTR_NAME_CAPABILITY_CLASS";
  static constexpr char ATTR_NAME_CAPABILITY_INSTANCE[] = "ATTR_NAME_CAPABILITY_INSTANCE";
  static constexpr char ATTR_NAME_ATTRIBUTE_NAME[] = "ATTR_NAME_ATTRIBUTE_NAME";
  static constexpr char ATTR_NAME_INSTANCE_TYPE[] = "ATTR_NAME_INSTANCE_TYPE";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_STRING[] = "ATTR_VALUE_INSTANCE_TYPE_STRING";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_NUMERIC[] = "ATTR_VALUE_INSTANCE_TYPE_NUMERIC";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_TIME[] = "ATTR_VALUE_INSTANCE_TYPE_TIME";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_BLOCK[] = "ATTR_VALUE_INSTANCE_TYPE_BLOCK";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_DEVICE[] = "ATTR_VALUE_INSTANCE_TYPE_DEVICE";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_FILE[] = "ATTR_VALUE_INSTANCE_TYPE_FILE";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_IP_ADDRESS[] = "ATTR_VALUE_INSTANCE_TYPE_IP_ADDRESS";
  static constexpr char ATTR_VALUE_INSTANCE_TYPE_PASSWORD[] = "ATTR_VALUE_INSTANCE_TYPE_PASSWORD";
  static constexpr char ATTR_NAME_CARDINALITY[] = "ATTR_NAME_CARDINALITY";
  static constexpr char ATTR_VALUE_CARDINALITY_SINGLE[] = "ATTR_VALUE_CARDINALITY_SINGLE";
  static constexpr char ATTR_VALUE_CARDINALITY_MULTIPLE[] = "ATTR_VALUE_CARDINALITY_MULTIPLE";
  static constexpr char ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM[] = "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM";
  static constexpr char ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM[] = "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM";
  static constexpr char ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT[] =
      "ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT";
  static constexpr char ATTR_NAME_ACTION[] = "ATTR_NAME_ACTION";
  static constexpr char ATTR_VALUE_ACTION_ABSOLUTE[] = "ATTR_VALUE_ACTION_ABSOLUTE";
  static constexpr char ATTR_VALUE_ACTION_BOTH[] = "ATTR_VALUE_ACTION_BOTH";
  static constexpr char ATTR_VALUE_ACTION_RELATIVE[] = "ATTR_VALUE_ACTION_RELATIVE";
  static constexpr char ATTR_VALUE_ACTION_NONE[] = "ATTR_VALUE_ACTION_NONE";
  static constexpr char ATTR_NAME_INSTANCE_RANGE[] = "ATTR_NAME_INSTANCE_RANGE";
  static constexpr char ATTR_VALUE_INSTANCE_RANGE_CLOSED[] = "ATTR_VALUE_INSTANCE_RANGE_CLOSED";
  static constexpr char ATTR_VALUE_INSTANCE_RANGE_OPEN[] = "ATTR_VALUE_INSTANCE_RANGE_OPEN";
  static constexpr char ATTR_NAME_MINIMUM_VALUE[] = "ATTR_NAME_MINIMUM_VALUE";
  static constexpr char ATTR_NAME_MAXIMUM_VALUE[] = "ATTR_NAME_MAXIMUM_VALUE";
  static constexpr char ATTR_NAME_DEFAULT_VALUE[] = "ATTR_NAME_DEFAULT_VALUE";
  static constexpr char ATTR_VALUE_DEFAULT_VALUE_TRUE[] = "ATTR_VALUE_DEFAULT_VALUE_TRUE";
  static constexpr char ATTR_VALUE_DEFAULT_VALUE_FALSE[] = "ATTR_VALUE_DEFAULT_VALUE_FALSE";
  static constexpr char ATTR_NAME_CURRENT_VALUE[] = "ATTR_NAME_CURRENT_VALUE";
  static constexpr char ATTR_VALUE_CURRENT_VALUE_TRUE[] = "ATTR_VALUE_CURRENT_VALUE_TRUE";
  static constexpr char ATTR_VALUE_CURRENT_VALUE_FALSE[] = "ATTR_VALUE_CURRENT_VALUE_FALSE";

  // A root: kind "ATTR_NAME_CAPABILITY", no attributes, no children.
  Capability();
  Capability(const Capability& other);
  ~Capability() override;
  Capability& operator=(const Capability& other);

  Common::string Kind() const;
  CapabilityList::iterator CapabilitiesBegin() { return m_children.Begin(); }
  CapabilityList::iterator CapabilitiesEnd() { return m_children.End(); }
  bool HasCapabilities() const { return !m_children.IsEmpty(); }

  // A deep copy made of plain Capability nodes with the same kinds and attributes.
  Common::shared_ptr<Capability> Clone() const;

  // Appends the child. An instance added to a class is first re-keyed: its
  // value moves from "ATTR_NAME_CAPABILITY_INSTANCE" to the class's argument
  // name, and every earlier instance of the same value is dropped.
  void AddCapability(Common::shared_ptr<Capability> child) override;
  // Removes the first child that is the same node; no change when absent.
  void RemoveCapability(Common::shared_ptr<Capability> child) override;
  // Appends an allowed value and answers it: the same child, with the same
  // attributes in the same order, as adding a CapabilityInstance(text,
  // isDefault, isCurrent) makes, built without the detour through the
  // instance key.
  Common::shared_ptr<Capability> AddInstance(const Common::string& text, bool isDefault, bool isCurrent);
  Common::shared_ptr<Capability> AddInstance(const char* text, bool isDefault, bool isCurrent) {
    return AddInstance(Common::string(text), isDefault, isCurrent);
  }
  // A number would be taken as one character: say its text.
  template <class Number>
  requires std::is_arithmetic_v<Number> Common::shared_ptr<Capability> AddInstance(Number, bool, bool)
  = delete;

 protected:
  // The kind as a number, for the tests AddCapability makes on every child.
  enum class KindCode : uint8_t { kRoot, kClass, kInstance, kOther };

  explicit Capability(const char* kind);
  explicit Capability(KindCode code);

  // Any change of a capability's attributes may change what a class's
  // children hold under its argument name (see ValueIndex).
  void pSetAttributeImpl(const Attribute& attribute) override;
  void pRemoveAttributeImpl(const Common::string& name) override;
  void pAttributesReplaced() override;

 private:
  // Which values a class's children may hold, so that adding a value that
  // none holds needs no walk over them.
  struct ValueIndex;

  static KindCode CodeOf(const char* kind);
  // Makes the index afresh for the argument name (which may be the index's
  // own) at the edit count.
  void RemakeIndex(const Common::string& name, uint64_t edits);
  // Drops the earlier children holding the text under the name.
  void DropHolders(const Common::string& name, const Common::string& value);

  // Beside the count that the base keeps, where it takes no room of its own.
  KindCode m_code;
  // Only for a kind other than the three named ones, which m_code tells:
  // apart, as nearly every node is of a named kind.
  std::unique_ptr<const Common::string> m_otherKind;
  CapabilityList m_children;
  std::unique_ptr<ValueIndex> m_index;
};

// Searches the direct children of a capability for wanted attributes. Holds
// no lock; grandchildren are not searched.
class CapabilityFinder {
 public:
  explicit CapabilityFinder(const Common::shared_ptr<Capability>& root);
  ~CapabilityFinder();

  // A name already wanted keeps its place and takes the new value.
  void AddAttribute(const Attribute& attribute);
  // The node has every wanted attribute with the same text form.
  bool Matches(Capability& node) const;
  // Appends every matching direct child of the root, in child order.
  void FindChildren(CapabilityList& result);
  // The first matching direct child, or null.
  Common::shared_ptr<Capability> FindFirst();

 private:
  Common::shared_ptr<Capability> m_root;
  AttributeMap m_wanted;
};

}  // namespace Core

// An argument of an operation: a capability of kind "ATTR_NAME_CAPABILITY_CLASS".
class CapabilityClass : public Core::Capability {
 public:
  CapabilityClass(const Core::AttributeValue& attributeName, const Core::AttributeValue& instanceType,
                  const Core::AttributeValue& cardinality, const Core::AttributeValue& action,
                  const Core::AttributeValue& instanceRange);
  // The same from texts, each copied once.
  CapabilityClass(const char* attributeName, const char* instanceType, const char* cardinality,
                  const char* action, const char* instanceRange);

 private:
  template <class Text>
  void AppendArguments(const Text& attributeName, const Text& instanceType, const Text& cardinality,
                       const Text& action, const Text& instanceRange);
};

// An allowed value of an argument: a capability of kind
// "ATTR_NAME_CAPABILITY_INSTANCE" holding the value under that key until it
// is added to a class.
class CapabilityInstance : public Core::Capability {
 public:
  CapabilityInstance(const Core::AttributeValue& value, bool isDefault, bool isCurrent);

 private:
  friend class Core::Capability;
  // Without attributes, for Capability::AddInstance to fill.
  struct Bare {};
  explicit CapabilityInstance(Bare);
};
