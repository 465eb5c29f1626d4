/*
 * Fills each iterator during construction: a walk over a parent's children passes each child to a
 * lambda, which reads its records, leaves it out when a read or a test fails, and otherwise adds
 * the handle and stores what was read under that handle. Three of the classes open a root of their
 * own and close it after the walk; the other four walk a handle lent by the caller and leave it
 * open. The getters answer from these maps without asking the library again, so an iterator shows
 * the devices as they were when it was built.
 */
#include "selk/DeviceIterators.h"

#include <cstdio>
#include <cstring>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "selk/Library.h"
#include "selk/RecordText.h"
#include "selk/Transports.h"
#include "tables/VendorTables.h"

namespace {

constexpr uint32_t kBusPci = 2;
constexpr uint16_t kArrayControllerType = 12;

// Zeroes the record first, so that bytes a successful call leaves unwritten read as 0. The length
// comes from the deduced type, so Record must be plain data; an array argument such as uint8_t[20]
// is taken by reference and counts as 20 bytes, not as a pointer.
template <class Record>
bool Read(SELK_HANDLE handle, uint32_t infoClass, Record& record) {
  std::memset(&record, 0, sizeof(record));
  uint32_t length = sizeof(record);
  return CacheGetObjectInfo(handle, infoClass, 0, &record, &length) == SELK_STATUS_SUCCESS;
}

// Opens a root for a walk; true when the open succeeded. A failed open
// leaves nothing to walk: the handle would be unset.
bool OpenRoot(uint32_t kind, SELK_HANDLE& root) {
  root = nullptr;
  return CacheOpenObject(nullptr, kind, &root, 0, nullptr) == SELK_STATUS_SUCCESS;
}

// The controller parameters (0x64) of a host device, read through a
// temporary transport with the command's retry rule; true when the
// controller answered them.
bool SenseControllerParameters(SELK_HANDLE handle, _CONTROLLER_PARAMETERS& reply) {
  ConcreteBMICDevice device(handle, 0, 32, 128);
  SenseControllerCommand<SenseControllerParametersTrait> command(0, 0);
  if (!command.Perform(device)) {
    return false;
  }
  // Copied out by value, because the command and its device end with this function.
  reply = *command.Data();
  return true;
}

}  // namespace

HostControllerIterator::HostControllerIterator() {
  SELK_HANDLE root = nullptr;
  // The status is tested first, so a library that is not ready is never asked for a root. After a
  // failed open there is nothing to close either.
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS ||
      !OpenRoot(SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, root)) {
    return;
  }
  Walk(root, SELK_KIND_HOST_DEVICE, [this](SELK_HANDLE child) {
    _SELK_HOST_DEVICE_INFO info;
    // The record test comes before the sense command, so the command goes only to PCI devices.
    if (!Read(child, SELK_INFO_HOST_DEVICE, info) || info.busType != kBusPci) {
      return;
    }
    _CONTROLLER_PARAMETERS parameters;
    if (!SenseControllerParameters(child, parameters)) {
      return;
    }
    // Added only after every test has passed, so the list and both maps hold the same handles.
    Add(child);
    m_accessIds.Insert(Common::pair<SELK_HANDLE, Common::string>(
        child, Selk::FieldText(parameters.sAccessID, sizeof parameters.sAccessID)));
    m_hostInfo.Insert(Common::pair<SELK_HANDLE, _SELK_HOST_DEVICE_INFO>(child, info));
  });
  Selk::TheLibrary().CloseObject(root);
}

HostBusAdapterIterator::HostBusAdapterIterator() {
  SELK_HANDLE root = nullptr;
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS ||
      !OpenRoot(SELK_REFRESH_BIT | SELK_ROOT_HOST_BUS_ADAPTERS, root)) {
    return;
  }
  Walk(root, SELK_KIND_HOST_DEVICE, [this](SELK_HANDLE child) {
    _SELK_HOST_DEVICE_INFO info;
    // The order matters: the bus type and subsystem id mean something only once the read has
    // filled the record. Unlike for the array controllers, no command is sent to the device.
    if (!Read(child, SELK_INFO_HOST_DEVICE, info) || info.busType != kBusPci ||
        !VendorTables::IsHostBusAdapterSubsystemId(info.pciSubsystemId)) {
      return;
    }
    Add(child);
    m_serialNumbers.Insert(Common::pair<SELK_HANDLE, Common::string>(
        child, Selk::FieldText(info.serialNumber, sizeof(info.serialNumber))));
    m_hostInfo.Insert(Common::pair<SELK_HANDLE, _SELK_HOST_DEVICE_INFO>(child, info));
  });
  Selk::TheLibrary().CloseObject(root);
}

FibreDeviceIterator::FibreDeviceIterator() {
  SELK_HANDLE root = nullptr;
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS ||
      !OpenRoot(SELK_REFRESH_BIT | SELK_ROOT_FIBRE_DEVICES, root)) {
    return;
  }
  Walk(root, SELK_KIND_HOST_DEVICE, [this](SELK_HANDLE child) {
    _SELK_HOST_DEVICE_INFO info;
    _SELK_FIBRE_DEVICE_INFO fibre;
    // Both records are required; an adapter that answers only one of them is left out. The bus
    // type is not tested here.
    if (!Read(child, SELK_INFO_HOST_DEVICE, info) || !Read(child, SELK_INFO_FIBRE_DEVICE, fibre)) {
      return;
    }
    Add(child);
    m_fibreInfo.Insert(Common::pair<SELK_HANDLE, _SELK_FIBRE_DEVICE_INFO>(child, fibre));
    m_hostInfo.Insert(Common::pair<SELK_HANDLE, _SELK_HOST_DEVICE_INFO>(child, info));
  });
  Selk::TheLibrary().CloseObject(root);
}

PhysicalDriveIterator::PhysicalDriveIterator(SELK_HANDLE* controller) {
  // Refreshes before the walk, so that the walk sees the library's renewed view. This runs even
  // when controller is null.
  Refresh();
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS || controller == nullptr) {
    return;
  }
  Walk(*controller, SELK_KIND_PHYSICAL_DRIVE, [this](SELK_HANDLE child) {
    uint32_t number = 0;
    // Success is judged by the status and not by the number, since 0 is also the value set
    // beforehand.
    if (!Read(child, SELK_INFO_NUMBER, number)) {
      return;
    }
    Add(child);
    m_info[child].number = number;
  });
}

TapeDriveIterator::TapeDriveIterator(SELK_HANDLE* controller) {
  Refresh();
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS || controller == nullptr) {
    return;
  }
  Walk(*controller, SELK_KIND_TAPE_DRIVE, [this](SELK_HANDLE child) {
    uint32_t number = 0;
    if (!Read(child, SELK_INFO_NUMBER, number)) {
      return;
    }
    Add(child);
    m_info[child].number = number;
  });
}

// Walks without a refresh, unlike the physical and tape drive iterators, so it lists what the
// library holds at that moment.
CSMIDeviceIterator::CSMIDeviceIterator(SELK_HANDLE* adapter) {
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS || adapter == nullptr) {
    return;
  }
  Walk(*adapter, SELK_KIND_CSMI_DEVICE, [this](SELK_HANDLE child) {
    uint8_t raw[20];
    if (!Read(child, SELK_INFO_CSMI_DEVICE, raw)) {
      return;
    }
    Add(child);
    _CSMI_DEVICE_INFO info;
    // Rearranges the record into the order the getters rely on. Raw byte 10 moves forward to index
    // 2, which shifts the address from raw bytes 2-9 to 3-10; bytes 0, 1 and 11-19 keep their
    // places. Changing an offset here means changing the getters below too.
    info.bytes[0] = raw[0];
    info.bytes[1] = raw[1];
    info.bytes[2] = raw[10];
    std::memcpy(info.bytes + 3, raw + 2, 8);
    std::memcpy(info.bytes + 11, raw + 11, 8);
    info.bytes[19] = raw[19];
    // A handle enumerated twice would stand twice in the list but have one record, the later one.
    m_info.insert_or_assign(child, info);
  });
}

// Looks up with find rather than operator[], which would add an entry for an unknown handle. Null
// means not held, and each getter turns it into its own default.
const CSMIDeviceIterator::_CSMI_DEVICE_INFO* CSMIDeviceIterator::Find(SELK_HANDLE handle) const {
  const auto found = m_info.find(handle);
  return found == m_info.end() ? nullptr : &found->second;
}

// A result of 0 can mean an unknown handle as well as a stored 0; the caller cannot tell them
// apart.
uint8_t CSMIDeviceIterator::GetDeviceType(SELK_HANDLE handle) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  return info == nullptr ? 0 : info->bytes[0];
}

uint8_t CSMIDeviceIterator::GetPort(SELK_HANDLE handle) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  return info == nullptr ? 0 : info->bytes[1];
}

uint8_t CSMIDeviceIterator::GetGroupByte(SELK_HANDLE handle) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  return info == nullptr ? 0 : info->bytes[2];
}

// The buffer must have room for 8 bytes. It stays untouched for an unknown handle, so a caller
// that needs a defined value sets it beforehand.
void CSMIDeviceIterator::GetAddress(SELK_HANDLE handle, uint8_t* address) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  if (info != nullptr && address != nullptr) {
    std::memcpy(address, info->bytes + 3, 8);
  }
}

Common::string CSMIDeviceIterator::GetAddressText(SELK_HANDLE handle) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  return info == nullptr ? Common::string() : Selk::HexText(info->bytes + 3, 8);
}

Common::string CSMIDeviceIterator::GetAttachedAddressText(SELK_HANDLE handle) const {
  const _CSMI_DEVICE_INFO* info = Find(handle);
  return info == nullptr ? Common::string() : Selk::HexText(info->bytes + 11, 8);
}

RemoteDeviceIterator::RemoteDeviceIterator(SELK_HANDLE* parent) {
  if (Selk::TheLibrary().InitStatus() != SELK_STATUS_SUCCESS || parent == nullptr) {
    return;
  }
  Walk(*parent, SELK_KIND_REMOTE_DEVICE, [this](SELK_HANDLE child) {
    _SELK_REMOTE_DEVICE_INFO info;
    // The product id is compared as raw bytes over the field's whole width, not as a text ending
    // in NUL; the literal has 16 characters. A match drops the device, and so does a failed read,
    // which is tested first because the other tests need the record.
    if (!Read(child, SELK_INFO_REMOTE_DEVICE, info) || info.deviceType != kArrayControllerType ||
        std::memcmp(info.productId, "ARRAY CONTROLLER", sizeof(info.productId)) == 0) {
      return;
    }
    Add(child);
    m_info.insert_or_assign(child, info);
  });
}
