/*
 * Publishes an array's logical drives as its children from one of two sources: the volume records
 * array discovery stored in the array, or a new walk over the controller's host volumes. The
 * re-enumeration context decides which, by its source device and its serial.
 */
#include "discovery/LogicalDriveDiscovery.h"

#include "core/DeviceLookup.h"
#include "core/ReenumerationContext.h"
#include "discovery/DiscoveryText.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "selk/HandleIterators.h"
#include "selk/Transports.h"

namespace Operations {

Core::OperationReturn DiscoverLogicalDrive::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const char* const source = Core::ReenumerationContext::ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID;
  Common::shared_ptr<Core::ReenumerationContext> context = GetContext();
  // A source equal to the array's own unique id, a context without a source and no context at all
  // each leave this false, so the stored records are used.
  const bool fresh = context.Get() != nullptr && context->HasValue(source) &&
                     !(context->GetValue(source) == array.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
  // Array discovery lists the controller's logical drives once per pass and
  // hands each array its own: what listing them here again would find.
  const bool foundInThisPass = context.Get() != nullptr && array.GetRecordsSerial() == context->Serial();
  if (!fresh || foundInThisPass) {
    const Common::list<LogicalDriveVolumeRecord>& records = array.GetLogicalDriveRecords();
    for (Common::list<LogicalDriveVolumeRecord>::const_iterator it = records.Begin(); it != records.End();
         ++it) {
      Discovery::PublishChild(
          array, new Schema::LogicalDrive(it->logicalDriveNumber, it->busId, it->targetId, it->lunId,
                                          it->diskId, it->volumeHandle, it->inUseByOS != 0, it->accessName));
    }
    return result;
  }

  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(array.GetParent());
  ConcreteBMICDevice* transport = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  // Also covers a null controlling device, since the cast of null is null. The array then gets no
  // logical drives, but the result is still success.
  if (transport == nullptr) {
    return result;
  }
  SELK_HANDLE handle = transport->GetHandle();
  LocalLogicalDriveIterator volumes(&handle);
  for (SelkHandleIterator::const_iterator it = volumes.Begin(); it != volumes.End(); ++it) {
    SELK_HANDLE volume = *it;
    const uint16_t number = volumes.GetVolumeNumber(volume);
    // The walk is not limited to this array. With numbers 1 and 3 in the map and host volumes 1, 2
    // and 3, volume 2 is passed over.
    if (!array.GetLogicalDriveMap().Test(number)) {
      continue;
    }
    Discovery::PublishChild(
        array, new Schema::LogicalDrive(number, volumes.GetBusId(volume), volumes.GetTargetId(volume),
                                        volumes.GetLunId(volume), volumes.GetDiskId(volume), volume,
                                        volumes.GetInUse(volume), volumes.GetAccessName(volume)));
  }
  return result;
}

}  // namespace Operations
