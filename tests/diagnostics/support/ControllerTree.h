#pragma once

// A controller in a small device tree that answers controller commands from
// replies built in code: the interpreters that look for the logical and
// physical drives below the controller find them, and every payload case can
// be built byte by byte.

#include <cstdint>
#include <map>
#include <vector>

#include "core/Device.h"
#include "core/DeviceComposite.h"
#include "tests/diagnostics/support/DiagnosticTree.h"

namespace DiagnosticTest {

// A device that is nothing but its attributes (a type and a number).
class TreeDrive : public Core::Device {
 public:
  TreeDrive(const char* type, const char* numberName, unsigned number);
  Core::OperationList::iterator OperationsBegin() override { return m_operations.Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return m_operations.End(); }
  bool HasOperation(const Common::string&) override { return false; }
  Common::shared_ptr<Core::DeviceOperation> GetOperation(const Common::string&) override {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  Core::OperationReturn Accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
  Common::shared_ptr<Core::Device> Clone() const override { return Common::shared_ptr<Core::Device>(); }
  bool IsSameDevice(const Core::Device& other) const override;

 private:
  Common::string pUniqueIdImpl() override { return m_id; }
  Common::string m_id;
  Core::OperationList m_operations;
};

// The controller: each opcode answers its reply in `replies`, others the
// base's `reply`; the base records the requests and fails when told to.
class TreeController : public Core::DeviceComposite, public ReplyController {
 public:
  explicit TreeController(const char* type);
  Core::OperationList::iterator OperationsBegin() override { return m_operations.Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return m_operations.End(); }
  bool HasOperation(const Common::string&) override { return false; }
  Common::shared_ptr<Core::DeviceOperation> GetOperation(const Common::string&) override {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  Core::OperationReturn Accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
  Common::shared_ptr<Core::Device> Clone() const override { return Common::shared_ptr<Core::Device>(); }
  bool Send(BmicRequest& request) override;

  std::map<uint8_t, std::vector<uint8_t>> replies;
  // Opcodes that fail (the base's failing flag fails them all).
  std::vector<uint8_t> failingOpcodes;

 private:
  Common::string pUniqueIdImpl() override { return "TREE:CONTROLLER"; }
  Core::OperationList m_operations;
};

// A root kept for the program, one controller of the type under it (an
// array controller unless told), and below the controller logical drives
// ("ATTR_NAME_DRIVE_NUMBER") and physical drives ("ATTR_NAME_DEVICE_NUMBER")
// of the given numbers.
TreeController* MakeControllerTree(const std::vector<unsigned>& logicalDrives,
                                   const std::vector<unsigned>& physicalDrives,
                                   const char* type = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");

// A little-endian number of `width` bytes written into a reply.
void PutLittle(std::vector<uint8_t>& reply, size_t offset, uint64_t value, size_t width);

}  // namespace DiagnosticTest
