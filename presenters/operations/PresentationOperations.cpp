/*
 * Derives display texts from attributes a device already carries and publishes them on that same
 * device. Each visit passes the device, as the shared pointer from GetSelf, to a lookup function
 * and hands the result to Set, through which all publishing here goes. The visits keep no state of
 * their own, so the result depends on what the device and, for the location hint, its parents hold
 * at that moment. Box, bay and controller name must therefore be set before a drive is visited, or
 * its hint is the one for no known place.
 */
#include "presenters/operations/PresentationOperations.h"

#include "common/Convert.h"
#include "core/OperationReturn.h"
#include "presenters/operations/MarketingBlocks.h"
#include "presenters/operations/MarketingNames.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/FailedArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"

// Climbs from the drive to its nearest array controller, so devices in between do not matter. A
// null drive, or a chain of parents without such a controller, keeps the default hint.
Common::string GetLocationHint(const Common::shared_ptr<Core::Device>& drive) {
  Common::string hint("ATTR_VALUE_LOCATION_HINT_NONE");
  if (drive.Get() == nullptr) return hint;
  Common::shared_ptr<Core::Device> controller = drive->GetParent();
  while (controller.Get() != nullptr &&
         !controller->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")) {
    controller = controller->GetParent();
  }
  // Box and bay are compared as text, not as numbers: box "0" matches but "00" does not.
  if (controller.Get() != nullptr &&
      controller->HasAttributeValue("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PETTREL") &&
      drive->HasAttributeValue("ATTR_NAME_BOX", "0") && drive->HasAttribute("ATTR_NAME_BAY")) {
    const Common::string bay = drive->GetValueString("ATTR_NAME_BAY");
    // Other bays keep the default: bay "5" of box "0" gives ATTR_VALUE_LOCATION_HINT_NONE.
    if (bay == "6") hint = "ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY";
    if (bay == "7") hint = "ATTR_VALUE_LOCATION_HINT_CLOSEST_TO_MEMORY";
  }
  return hint;
}

namespace Operations {

namespace {

void Set(Core::Device& device, const char* name, const Common::string& value) {
  Core::AttributePublisher::Publish(device, Core::Attribute(name, value));
}

Core::OperationReturn Success() {
  return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
}

}  // namespace

Core::OperationReturn ReadArrayPresentation::Visit(Schema::Array& array) {
  // An array without a number gets no label and still succeeds; the test keeps missing text away
  // from the number parser.
  if (array.HasAttribute("ATTR_NAME_ARRAY_NUMBER")) {
    Set(array, "ATTR_NAME_ARRAY_LABEL",
        ArrayLabelOf(Common::ParseUInt16(array.GetValueString("ATTR_NAME_ARRAY_NUMBER"))));
  }
  return Success();
}

Core::OperationReturn ReadArrayControllerPresentation::Visit(Schema::ArrayController& controller) {
  Set(controller, "ATTR_NAME_MARKETING_NAME", GetControllerMarketingName(controller.GetSelf()));
  return Success();
}

Core::OperationReturn ReadFailedArrayControllerPresentation::Visit(
    Schema::FailedArrayController& controller) {
  Set(controller, "ATTR_NAME_MARKETING_NAME", GetControllerMarketingName(controller.GetSelf()));
  return Success();
}

Core::OperationReturn ReadHostBusAdapterPresentation::Visit(Schema::HostBusAdapter& adapter) {
  Set(adapter, "ATTR_NAME_MARKETING_NAME", GetAdapterMarketingName(adapter.GetSelf()));
  return Success();
}

// Uses the same lookup as host bus adapters, so a row added to the adapter table can rename these
// controllers too.
Core::OperationReturn ReadHostBusAdapterPresentation::Visit(Schema::NonTessarController& controller) {
  Set(controller, "ATTR_NAME_MARKETING_NAME", GetAdapterMarketingName(controller.GetSelf()));
  return Success();
}

Core::OperationReturn ReadPhysicalDrivePresentation::Visit(Schema::PhysicalDrive& drive) {
  Set(drive, "ATTR_NAME_MARKETING_BLOCKS", GetMarketingBlocks(drive.GetSelf()));
  // This text is never empty, so it replaces an earlier hint: a drive that moves from bay 6 to bay
  // 5 goes back to ATTR_VALUE_LOCATION_HINT_NONE.
  Set(drive, "ATTR_NAME_LOCATION_HINT", GetLocationHint(drive.GetSelf()));
  return Success();
}

Core::OperationReturn ReadPhysicalDrivePresentation::Visit(Schema::NonTessarPhysicalDrive& drive) {
  Set(drive, "ATTR_NAME_MARKETING_BLOCKS", GetMarketingBlocks(drive.GetSelf()));
  return Success();
}

Core::OperationReturn ReadSEPPresentation::Visit(Schema::SEP& sep) {
  Set(sep, "ATTR_NAME_MARKETING_NAME", GetSEPMarketingName(sep.GetSelf()));
  return Success();
}

Core::OperationReturn ReadStorageSystemPresentation::Visit(Schema::StorageSystem& system) {
  Set(system, "ATTR_NAME_MARKETING_NAME", GetStorageSystemMarketingName(system.GetSelf()));
  return Success();
}

Core::OperationReturn ReadStorageEnclosurePresentation::Visit(Schema::StorageEnclosure& enclosure) {
  Set(enclosure, "ATTR_NAME_MARKETING_NAME", GetEnclosureMarketingName(enclosure.GetSelf()));
  return Success();
}

}  // namespace Operations
