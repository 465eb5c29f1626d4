#pragma once
// Diagnostic trees and small device trees built in code for the tests of the
// report walk, and a report generator to walk them with.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "core/Device.h"
#include "core/DeviceComposite.h"
#include "report/Property.h"
#include "report/ReportGenerator.h"
#include "tests/report/support/ReportBench.h"

namespace WalkTest {

typedef Common::shared_ptr<Core::AttributeComposite> DiagNode;
typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<KORVCOMMON::Property> PropertyPtr;
typedef std::vector<std::pair<std::string, Core::AttributeValue>> Entries;

// A diagnostic node: its name ("ATTR_NAME_STRUCTURE", ...), its attribute map
// and its children in order.
DiagNode Diag(const char* name, const Entries& entries, const std::vector<DiagNode>& children = {});
// A structure node named after the structure.
DiagNode Structure(const char* structure, const std::vector<DiagNode>& children = {});
// A dumped member as the structure dump writes it.
DiagNode Member(const char* member, const char* value, const char* offset = "0", const char* type = "BYTE",
                const std::vector<DiagNode>& children = {});
// A command-status node of a failed read, as in place of the structure.
DiagNode FailedStructure(const char* structure);
// A meta value: the pair of an attribute name and its interpreted value.
Core::AttributeValue Meta(const char* name, const Core::AttributeValue& value);
// An association map value.
Core::AttributeValue Association(const Entries& entries);

// A device that is its attributes and its children; its unique id is also
// its "ATTR_NAME_UNIQUE_ID".
class FixtureDevice : public Core::DeviceComposite {
 public:
  FixtureDevice(const std::string& id, const char* type);
  Core::OperationList::iterator OperationsBegin() override { return m_operations.Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return m_operations.End(); }
  bool HasOperation(const Common::string&) override { return false; }
  Common::shared_ptr<Core::DeviceOperation> GetOperation(const Common::string&) override {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  Core::OperationReturn Accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
  Common::shared_ptr<Core::Device> Clone() const override { return Common::shared_ptr<Core::Device>(); }
  bool IsSameDevice(const Core::Device& other) const override;
  void Set(const char* name, const char* value);

 private:
  Common::string pUniqueIdImpl() override { return m_id; }
  Common::string m_id;
  Core::OperationList m_operations;
};

// A root device ("ATTR_VALUE_TYPE_MOD_ROOT") that the test holds.
DevicePtr MakeFixtureRoot();
// A device below the parent with the attributes given.
DevicePtr AddFixtureDevice(const DevicePtr& parent, const std::string& id, const char* type,
                           std::initializer_list<std::pair<const char*, const char*>> attributes = {});
// A local array controller below the parent: a top-level device.
DevicePtr AddFixtureController(const DevicePtr& parent, const std::string& id);
// A physical drive below the controller with that device number, at the
// port given (box 1, bay 3).
DevicePtr AddFixtureDrive(const DevicePtr& controller, const std::string& id, unsigned number,
                          const char* port = "1I");

std::unique_ptr<KORVCOMMON::CPellamGen> MakeGenerator();

// A device section of the device type, as the generator makes it.
PropertyPtr Section(const char* deviceType);
// The compact XML of each child of the property, concatenated.
std::string ChildrenXml(const PropertyPtr& property);
std::string Xml(const PropertyPtr& property);
std::vector<PropertyPtr> ChildrenOf(const PropertyPtr& property);
std::string AttributeOf(const PropertyPtr& property, const char* key);

using ReportTest::Std;

}  // namespace WalkTest
