#pragma once

// Array controller discovery: the local controllers under the root, and one
// remote controller per path of a storage system. A controller is published
// only with a code name that the discovery mask allows; its unique id is
// "AC:" + its identity key. Runs on the re-enumerating thread; its only log
// line names a storage-system controller skipped for want of a serial
// number (an empty identity would merge unrelated controllers).

#include "core/DeviceOperation.h"
#include "schema/ArrayController.h"
#include "schema/Visitors.h"

namespace Operations {

class DiscoverArrayController : public Core::DeviceOperation,
                                public Schema::VisitorDezOraz,
                                public Schema::VisitorStorageSystem {
 public:
  DiscoverArrayController() : Core::DeviceOperation(7) {}
  // Success, or the failed firmware-revision read of the last published
  // controller.
  Core::OperationReturn Visit(Schema::DezOraz& root) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_ARRAY_CONTROLLERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations

// Reads IDENTIFY CONTROLLER through the controller's transport and publishes
// "ATTR_NAME_FIRMWARE_VERSION" (Pyrewick-family revisions as d.dd); a failed
// read is reported in the result and sets nothing.
Core::OperationReturn ReadControllerFirmwareRevision(Schema::ArrayController& controller);

// Publishes "ATTR_NAME_SELK_VERSION" on the root when the library answers,
// and "ATTR_NAME_SELK_NOTICE" (the library's text) while the library says it
// set its kept state aside at its start.
void PublishLibraryVersion(Core::Device& root);
