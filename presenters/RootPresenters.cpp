/*
 * Fills the property maps of the root and of an external storage system, all of it during
 * construction. Both constructors let the base class take the device and mapper first, then write
 * icons and texts with SetProperty and report conditions with AddStatus, passing the device's
 * unique id. The storage system also runs a check of its drive count and, where it applies, one of
 * its controllers, and both write to the same map.
 */
#include "presenters/RootPresenters.h"

#include "core/DeviceAssociation.h"
#include "core/DeviceLookup.h"
#include "core/DisplayNames.h"
#include "core/EngineOptions.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

CDezOrazPresenter::CDezOrazPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetProperty(kGuiVersion, Core::GetProductVersionString());
  SetProperty(kGuiIsOnLodestar, Core::IsOptionSet(Core::kOptionOffline) ? "true" : "false");
  SetProperty(kGuiIconLarge, "images/host60.png");
  SetProperty(kGuiIconSmall, "images/host20.png");
  // The configuration the devices show is not the one last kept: say so.
  if (!device->GetValueString("ATTR_NAME_SELK_NOTICE").IsEmpty()) {
    StatusRule rule;
    rule.messageId = "STR_MSG_SELK_STATE_SET_ASIDE";
    rule.severity = kSeverityWarning;
    rule.messageCode = 1001;
    AddStatus(rule, device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
  }
}

CStorageSystemPresenter::CStorageSystemPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetStatus();
  SetProperty(kGuiLabel, FormatControllerName(GetDevicePtr(), GetMapper()));
  // Copies the label back out of the map, so the label has to be written first.
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
  SetProperty(kGuiIconLarge, "images/kelpiedevice60.png");
  SetProperty(kGuiIconSmall, "images/kelpiedevice20.png");
  // A system without a redundancy mode skips this step, so a single controller isn't reported as a
  // broken path there.
  if (GetDevice().HasAttribute("ATTR_NAME_REDUNDANCY_MODE")) SetRedundancy();
  SetProperty(kGuiCacheBackupType, MapString("GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY"));
}

void CStorageSystemPresenter::SetStatus() {
  // A system that does not state its drive count gets no warning.
  if (!AttributeIs(GetDevice(), "ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0")) return;
  SetProperty(kGuiStatusIconSmall, "images/degraded12.png");
  SetProperty(kGuiStatusIconLarge, "images/degraded36.png");
  SetProperty(kGuiStatusType, "GUI_VALUE_STATUS_TYPE_WARNING");
  StatusRule rule;
  rule.messageId = "STR_ERR_NO_DRIVES";
  rule.severity = kSeverityWarning;
  rule.messageCode = 267;
  AddStatus(rule, GetDevice().GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
}

void CStorageSystemPresenter::SetRedundancy() {
  Core::DeviceList controllers =
      FindDescendants(GetDevicePtr(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  if (controllers.Size() < 2) {
    SetProperty(kGuiRedundancyPathStatus, "GUI_VALUE_STATUS_TYPE_ERROR");
    StatusRule rule;
    rule.messageId = "STR_MSG_BAD_REDUNDANCY_PATH";
    rule.severity = kSeverityWarning;
    rule.messageCode = 409;
    AddStatus(rule, GetDevice().GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
  }
  // Starts at OK, and one failed controller turns it to error. Nothing in the loop sets it back,
  // so the order of the controllers doesn't matter.
  SetProperty(kGuiRedundancyStatus, "GUI_VALUE_STATUS_TYPE_OK");
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    if (AttributeIs(*it->Get(), "ATTR_NAME_REDUNDANCY_STATUS", "ATTR_VALUE_REDUNDANCY_STATUS_FAILED")) {
      SetProperty(kGuiRedundancyStatus, "GUI_VALUE_STATUS_TYPE_ERROR");
    }
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    Core::Device& controller = *it->Get();
    if (!controller.HasAssociation("ASSOCIATION_PREFERRED_PATH")) continue;
    // Slot "0" feeds the first list and any other slot the second, so controllers in slots 1 and 2
    // would share one.
    const char* key =
        AttributeIs(controller, "ATTR_NAME_IO_SLOT", "0") ? kGuiCtrl1PreferredPath : kGuiCtrl2PreferredPath;
    Common::shared_ptr<Core::DeviceAssociation> association =
        controller.GetAssociation("ASSOCIATION_PREFERRED_PATH");
    if (association.Get() == nullptr) continue;
    for (Core::DeviceList::iterator device = association->DevicesBegin(); device != association->DevicesEnd();
         ++device) {
      // Each pass extends the text already in the map, because writing the new id alone would drop
      // those before it. Ids A and then B leave "A&" and then "A&B&".
      Common::string ids = GetProperty(key);
      ids += (*device)->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
      ids += "&";
      SetProperty(key, ids);
    }
  }
}

}  // namespace ZAVOWEBCORE
