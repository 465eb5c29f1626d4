#pragma once

// The boot role of a controller, in offline mode: which controller the
// system starts from first (the controller boot order kept in the system
// ROM) and which of its volumes it offers first and second (the boot volume
// fields of its parameter block).

#include "commands/DeviceInterfaces.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Moves the controller's record to the front of the controller boot order,
// adding it first to an empty order. No arguments; the outcome keys of the
// failures stand in "ATTR_NAME_STATUS" itself.
class WriteSetBootController : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
 public:
  WriteSetBootController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_BOOT_CONTROLLER"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  // Which controller boots shows on every controller.
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kEstate};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_UNIQUE_ID" (the volume's identifier, 32 hexadecimal digits)
// and "ATTR_NAME_BOOT_VOLUME_PRECEDENCE" (primary unless secondary): writes
// the identifier into the chosen boot volume field by a read-modify-write of
// the parameter block. An identifier that names none of the offered volumes
// answers "ATTR_VALUE_STATUS_ARGUMENT_INVALID" and nothing is sent.
class WriteSetBootVolume : public Schema::VisitorArrayController,
                           public Schema::VisitorStorageSystem,
                           public Core::DeviceOperation,
                           public Core::CapabilityPublisher {
 public:
  WriteSetBootVolume() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn ApplyBootVolume(Core::Device& device, BMICDevice& transport);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_BOOT_VOLUME"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// A volume's status lets it boot: none, or one other than failed, not
// configured, wrong drive replaced, improperly connected, not yet available,
// disabled by an id conflict, ejected or being erased.
bool IsUsableBootVolume(Core::Device& volume);
