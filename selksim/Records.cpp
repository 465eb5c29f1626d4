// The information records of the library's objects (SelkGetObjectInfo).

#include <cstring>

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

// Copies at most N bytes and writes no terminator: a text of N or more bytes fills the field
// without a NUL. Bytes past a shorter text keep what they held, so the field must be filled
// beforehand. In an 8-byte field, "ABC" writes 3 bytes and leaves 5 alone.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
  size_t count = text.size() < N ? text.size() : N;
  std::memcpy(field, text.data(), count);
}

// For fields whose unused tail must be spaces, not zeros. The spaces go in first because CopyText
// touches only the text's own bytes; an empty text leaves the field all spaces.
template <size_t N>
void CopyPadded(char (&field)[N], const std::string& text) {
  std::memset(field, ' ', N);
  CopyText(field, text);
}

// Shared by controllers, fibre adapters and host bus adapters, so a location member added here
// reaches all three.
void FillLocation(_SELK_HOST_DEVICE_INFO& record, const Location& location) {
  record.locationKind = location.kind;
  record.slot = location.slot;
  record.cabinet = location.cabinet;
  record.cell = location.cell;
  record.ioCabinet = location.ioCabinet;
  record.ioBay = location.ioBay;
  record.ioChassis = location.ioChassis;
  record.pciDomain = location.pciDomain;
  record.pciBus = location.pciBus;
  record.pciDevice = location.pciDevice;
  record.pciFunction = location.pciFunction;
  record.bladeSlot = location.bladeSlot;
}

}  // namespace

// The buffer size FillRecord needs for a class; 0 means the class has no record. The cases must
// stay in step with FillRecord's switch. SELK_INFO_NUMBER has no struct, its record is a bare
// 32-bit number.
uint32_t RecordSize(uint32_t infoClass) {
  switch (infoClass) {
    case SELK_INFO_HOST_DEVICE:
      return sizeof(_SELK_HOST_DEVICE_INFO);
    case SELK_INFO_FIBRE_DEVICE:
      return sizeof(_SELK_FIBRE_DEVICE_INFO);
    case SELK_INFO_REMOTE_DEVICE:
      return sizeof(_SELK_REMOTE_DEVICE_INFO);
    case SELK_INFO_LOGICAL_DRIVE:
      return sizeof(_SELK_LOGICAL_DRIVE_INFO);
    case SELK_INFO_CONTROLLER:
      return sizeof(_SELK_CONTROLLER_INFO);
    case SELK_INFO_DISK_EXTENT:
      return sizeof(_SELK_DISK_EXTENT_INFO);
    case SELK_INFO_NUMBER:
      return sizeof(uint32_t);
    case SELK_INFO_OTHER_DRIVE:
      return sizeof(_SELK_OTHER_DRIVE_INFO);
    case SELK_INFO_OTHER_CONTROLLER:
      return sizeof(_SELK_OTHER_CONTROLLER_INFO);
    case SELK_INFO_CSMI_DEVICE:
      return sizeof(_SELK_CSMI_DEVICE_INFO);
    default:
      return 0;
  }
}

// Drive 5 is listed as 5 on a SAS controller and as 133 on another. The result is 32 bits wide, so
// even 65535 moves up to 65663 without wrapping.
uint32_t LibraryDriveNumber(const Controller& controller, uint16_t number) {
  // Controllers that number drives by enclosure index (the SAS ones) list a
  // drive under its own number; the others 128 higher.
  return controller.sas ? number : uint32_t(number) + 128;
}

// Picks the record by infoClass, then refuses with SELK_STATUS_NOT_SUPPORTED when ref.kind has no
// such record. The buffer must hold at least RecordSize(infoClass) bytes, as the record is written
// through a cast whatever length says, and the pointers in ref that a case uses must be set.
uint32_t FillRecord(const ObjectRef& ref, uint32_t infoClass, uint8_t* buffer, uint32_t length) {
  bool mountPointWanted = false;
  // The extent record is also input: mountPointValid 1 on entry asks for the mount point. It has
  // to be read before the clearing below wipes it.
  if (infoClass == SELK_INFO_DISK_EXTENT) {
    mountPointWanted = reinterpret_cast<const _SELK_DISK_EXTENT_INFO*>(buffer)->mountPointValid == 1;
  }
  // Members a case does not set read as 0, and texts shorter than their field end in NULs. This
  // runs before the kind is checked, so a refused request loses the buffer's old content too.
  std::memset(buffer, 0, length);
  switch (infoClass) {
    case SELK_INFO_HOST_DEVICE: {
      auto& record = *reinterpret_cast<_SELK_HOST_DEVICE_INFO*>(buffer);
      record.busType = 2;
      if (ref.kind == ObjectKind::kController) {
        const Controller& c = *ref.controller;
        FillLocation(record, c.location);
        record.pciSubsystemId = c.subsystemId;
        CopyText(record.serialNumber, c.serial);
        CopyText(record.firmwareVersion, c.firmware);
        CopyText(record.optionRomVersion, c.optionRomVersion);
        // Set for controllers only; for both adapter kinds the field stays 0.
        record.lockupCode = c.lockupCode;
      } else if (ref.kind == ObjectKind::kFibreAdapter) {
        const FibreAdapter& f = *ref.fibre;
        FillLocation(record, f.location);
        record.pciSubsystemId = f.subsystemId;
        CopyText(record.serialNumber, f.serial);
        CopyText(record.firmwareVersion, f.firmware);
        CopyText(record.optionRomVersion, f.optionRomVersion);
      } else if (ref.kind == ObjectKind::kHostBusAdapter) {
        const HostBusAdapter& h = *ref.hba;
        FillLocation(record, h.location);
        record.pciSubsystemId = h.subsystemId;
        CopyText(record.serialNumber, h.serial);
        CopyText(record.firmwareVersion, h.firmware);
        CopyText(record.optionRomVersion, h.optionRomVersion);
      } else {
        return SELK_STATUS_NOT_SUPPORTED;
      }
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_FIBRE_DEVICE: {
      if (ref.kind != ObjectKind::kFibreAdapter) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_FIBRE_DEVICE_INFO*>(buffer);
      std::memcpy(record.nodeWwn, ref.fibre->nodeWwn.data(), 8);
      std::memcpy(record.portWwn, ref.fibre->portWwn.data(), 8);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_REMOTE_DEVICE: {
      if (ref.kind != ObjectKind::kRemoteDevice) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_REMOTE_DEVICE_INFO*>(buffer);
      record.deviceType = 12;
      record.busType = ref.path->busType;
      // Vendor and product come from the storage system but the revision from the controller, so
      // ref needs its path, system and controller all set here.
      CopyPadded(record.vendorId, ref.system->vendorId);
      CopyPadded(record.productId, ref.system->productId);
      CopyPadded(record.productRevision, ref.controller->firmware);
      record.port = ref.path->port;
      record.target = ref.path->target;
      // The storage system's WWID, which its remote volumes also report as enclosureWwid, so the
      // two records can be matched by it.
      std::memcpy(record.portWwn, ref.system->wwid.data(), 8);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_LOGICAL_DRIVE: {
      if (ref.kind != ObjectKind::kLogicalDrive && ref.kind != ObjectKind::kRemoteVolume) {
        return SELK_STATUS_NOT_SUPPORTED;
      }
      auto& record = *reinterpret_cast<_SELK_LOGICAL_DRIVE_INFO*>(buffer);
      const LogicalDrive& logical = *ref.logical;
      CopyText(record.accessName, logical.host.accessName);
      record.flags = logical.host.inUse ? SELK_VOLUME_IN_USE : 0;
      std::memcpy(record.uniqueId, logical.uniqueId.data(), 16);
      // ref.system is read for a remote volume only; a local logical drive keeps zeroed enclosure
      // fields and remote 0.
      if (ref.kind == ObjectKind::kRemoteVolume) {
        CopyPadded(record.enclosureProductId, ref.system->productId);
        std::memcpy(record.enclosureWwid, ref.system->wwid.data(), 8);
        record.remote = 1;
      }
      record.diskId = logical.host.disk;
      record.busId = logical.host.bus;
      record.targetId = logical.host.target;
      record.lunId = logical.host.lun;
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_CONTROLLER: {
      if (ref.kind != ObjectKind::kController && ref.kind != ObjectKind::kRemoteDevice) {
        return SELK_STATUS_NOT_SUPPORTED;
      }
      auto& record = *reinterpret_cast<_SELK_CONTROLLER_INFO*>(buffer);
      // Nothing here depends on the object: local and remote controllers get the same record.
      record.version = 1;
      record.flags = SELK_CONTROLLER_TAKES_BMIC | SELK_CONTROLLER_TAKES_DIRECT_SCSI;
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_DISK_EXTENT: {
      if (ref.kind != ObjectKind::kDiskExtent) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_DISK_EXTENT_INFO*>(buffer);
      record.extentNumber = ref.extent->number;
      record.startBytes = ref.extent->startBytes;
      record.lengthBytes = ref.extent->lengthBytes;
      // mountPointValid goes back as 1 only if the caller asked and the extent has a mount point;
      // otherwise the clearing has left it 0.
      if (mountPointWanted && !ref.extent->mountPoint.empty()) {
        record.mountPointValid = 1;
        // Stops one byte short, so the cleared last byte ends even a cut path with a NUL, unlike
        // the CopyText fields.
        std::strncpy(record.mountPoint, ref.extent->mountPoint.c_str(), sizeof record.mountPoint - 1);
      }
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_NUMBER: {
      // Physical and tape drives go through LibraryDriveNumber, logical drives keep their own
      // number: on a controller that is not SAS, physical drive 3 gives 131 and logical drive 3
      // gives 3.
      uint32_t number;
      if (ref.kind == ObjectKind::kPhysicalDrive) {
        number = LibraryDriveNumber(*ref.controller, ref.drive->number);
      } else if (ref.kind == ObjectKind::kTapeDrive) {
        number = LibraryDriveNumber(*ref.controller, ref.tape->number);
      } else if (ref.kind == ObjectKind::kLogicalDrive || ref.kind == ObjectKind::kRemoteVolume) {
        number = ref.logical->number;
      } else {
        return SELK_STATUS_NOT_SUPPORTED;
      }
      // Copied bytewise, so this class needs no 32-bit alignment of the buffer.
      std::memcpy(buffer, &number, sizeof number);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_OTHER_DRIVE: {
      if (ref.kind != ObjectKind::kOtherDrive) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_OTHER_DRIVE_INFO*>(buffer);
      const OtherDrive& drive = *ref.otherDrive;
      // The target is the drive's position in its controller's list, found by address, so
      // ref.otherDrive must point into ref.other->drives; an equal copy elsewhere matches nothing
      // and leaves 0.
      for (size_t i = 0; i < ref.other->drives.size(); ++i) {
        if (&ref.other->drives[i] == &drive) record.target = uint8_t(i);
      }
      record.interfaceKind = drive.interfaceKind;
      CopyText(record.model, drive.model);
      CopyText(record.serialNumber, drive.serial);
      CopyText(record.firmwareRevision, drive.firmware);
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_OTHER_CONTROLLER: {
      if (ref.kind != ObjectKind::kOtherController) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_OTHER_CONTROLLER_INFO*>(buffer);
      const OtherController& other = *ref.other;
      record.pciBus = other.pciBus;
      record.pciDevice = other.pciDevice;
      record.pciFunction = other.pciFunction;
      CopyText(record.description, other.description);
      CopyText(record.deviceName, other.deviceName);
      record.valid = other.valid ? 1 : 0;
      record.pciSubsystemId = other.subsystemId;
      return SELK_STATUS_SUCCESS;
    }
    case SELK_INFO_CSMI_DEVICE: {
      if (ref.kind != ObjectKind::kCsmiDevice) return SELK_STATUS_NOT_SUPPORTED;
      auto& record = *reinterpret_cast<_SELK_CSMI_DEVICE_INFO*>(buffer);
      const CsmiDevice& device = *ref.csmi;
      record.deviceType = device.deviceType;
      record.port = device.port;
      std::memcpy(record.sasAddress, device.sasAddress.data(), 8);
      record.groupByte = device.groupByte;
      std::memcpy(record.attachedSasAddress, device.attachedSasAddress.data(), 8);
      record.phyIdentifier = device.phy;
      return SELK_STATUS_SUCCESS;
    }
    default:
      return SELK_STATUS_NOT_SUPPORTED;
  }
}

}  // namespace SelkSim
