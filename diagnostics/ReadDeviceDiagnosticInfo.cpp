/*
 * Routes each device class to the code that gathers its diagnostic data and hands the answer back
 * unchanged. The caller's device class selects a Visit overload, which passes this operation and
 * the device to a collector function. Arrays and initiators are answered here instead, through
 * Frame. DiagnosticResultFrame builds the common start of an answer, a success result whose root
 * node names the device's type and its association key, and collectors can hang their findings
 * below that root.
 */
#include "diagnostics/ReadDeviceDiagnosticInfo.h"

#include "diagnostics/ArrayControllerVisit.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/EnclosureVisits.h"
#include "diagnostics/LogicalDriveVisit.h"
#include "diagnostics/OtherControllerVisits.h"
#include "diagnostics/PhysicalDriveVisit.h"
#include "diagnostics/StorageSystemVisit.h"
#include "diagnostics/TapeDriveVisit.h"
#include "diagnostics/TypeProxy.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/ExternalArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"

namespace Operations {

// Whatever root pointed to on entry is replaced, so a caller passes an empty pointer and adds
// children after the call. There is no failure path here: the status is success before any
// collection has begun.
Core::OperationReturn DiagnosticResultFrame(Core::Device& device, const char* typeKey,
                                            Common::shared_ptr<Core::AttributeComposite>& root) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(typeKey)));
  // ReadPMSData keys its controller node with the same function, so the associations of both trees
  // have the same form for one controller.
  map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeUniqueIdKey(device))));
  // The node must exist before Publish, because the attribute wraps this very pointer. Published
  // earlier, it would carry the caller's old one.
  root = Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeValue(map)));
  Core::AttributePublisher::Publish(result,
                                    Core::Attribute("ATTR_NAME_DIAGNOSTIC_DATA", Core::AttributeValue(root)));
  return result;
}

namespace {

// The local root goes away on return, but the node lives on through the reference held by the
// result.
Core::OperationReturn Frame(Core::Device& device, const char* typeKey) {
  Common::shared_ptr<Core::AttributeComposite> root;
  return DiagnosticResultFrame(device, typeKey, root);
}

}  // namespace

// Registration sits in the constructor, so it has run before a Visit on the instance can start.
ReadDeviceDiagnosticInfo::ReadDeviceDiagnosticInfo() : Core::DeviceOperation(0) { RegisterTypeProxies(); }

ReadDeviceDiagnosticInfo::~ReadDeviceDiagnosticInfo() = default;

// An array and an initiator have nothing to collect: their root stays empty.
Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::Array& device) {
  return Frame(device, "ATTR_VALUE_TYPE_ARRAY");
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::Initiator& device) {
  return Frame(device, "ATTR_VALUE_TYPE_INITIATOR");
}

// The collector's result is returned as it is: its status and tree are decided there and not
// adjusted here. Supporting a further device class takes a visitor base and an overload in the
// class declaration, plus a forwarding body like this one.
Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::ArrayController& device) {
  return VisitArrayControllerDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::NonTessarController& device) {
  return VisitNonTessarControllerDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::ExternalArrayController& device) {
  return VisitExternalArrayControllerDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::DriveCage& device) {
  return VisitDriveCageDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::Expander& device) {
  return VisitExpanderDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::HostBusAdapter& device) {
  return VisitHostBusAdapterDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::LogicalDrive& device) {
  return CollectLogicalDriveDiagnostics(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::PhysicalDrive& device) {
  return VisitPhysicalDrive(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::NonTessarPhysicalDrive& device) {
  return VisitNonTessarPhysicalDrive(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::SEP& device) { return VisitSEP(*this, device); }

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::StorageEnclosure& device) {
  return VisitStorageEnclosure(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::StorageSystem& device) {
  return VisitStorageSystem(*this, device);
}

Core::OperationReturn ReadDeviceDiagnosticInfo::Visit(Schema::TapeDrive& device) {
  return VisitTapeDrive(*this, device);
}

}  // namespace Operations
