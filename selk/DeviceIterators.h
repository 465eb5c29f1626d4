#pragma once

// Iterators over host devices under the library's roots, and over the
// drives, SAS devices and remote devices under one handle. See
// HandleIterators.h for the common contract.

#include <cstdint>
#include <unordered_map>

#include "selk/HandleIterators.h"

// Array controllers under root 0x4002: PCI host devices that answer the
// controller-parameters command (0x64).
class HostControllerIterator : public SelkHandleIterator {
 public:
  HostControllerIterator();

  // The access id (bytes 140-155 of the controller parameters, up to the
  // first NUL). Getters add an empty entry for a handle not held.
  Common::string GetAccessId(SELK_HANDLE handle) { return m_accessIds[handle]; }
  _SELK_HOST_DEVICE_INFO GetHostInfo(SELK_HANDLE handle) { return m_hostInfo[handle]; }

 private:
  Common::map<SELK_HANDLE, Common::string> m_accessIds;
  Common::map<SELK_HANDLE, _SELK_HOST_DEVICE_INFO> m_hostInfo;
};

// The maker's host bus adapters under root 0x4003: PCI devices whose
// subsystem id lies in the adapters' board-id range.
class HostBusAdapterIterator : public SelkHandleIterator {
 public:
  HostBusAdapterIterator();

  Common::string GetSerialNumber(SELK_HANDLE handle) { return m_serialNumbers[handle]; }
  _SELK_HOST_DEVICE_INFO GetHostInfo(SELK_HANDLE handle) { return m_hostInfo[handle]; }

 private:
  Common::map<SELK_HANDLE, Common::string> m_serialNumbers;
  Common::map<SELK_HANDLE, _SELK_HOST_DEVICE_INFO> m_hostInfo;
};

// Fibre channel adapters under root 0x4001 whose class 1 and 2 reads succeed.
class FibreDeviceIterator : public SelkHandleIterator {
 public:
  FibreDeviceIterator();

  _SELK_FIBRE_DEVICE_INFO GetFibreInfo(SELK_HANDLE handle) { return m_fibreInfo[handle]; }
  _SELK_HOST_DEVICE_INFO GetHostInfo(SELK_HANDLE handle) { return m_hostInfo[handle]; }

 private:
  Common::map<SELK_HANDLE, _SELK_FIBRE_DEVICE_INFO> m_fibreInfo;
  Common::map<SELK_HANDLE, _SELK_HOST_DEVICE_INFO> m_hostInfo;
};

// Physical drives (kind 0x8005) under a controller, with their class-11
// number (the drive's index on the controller).
class PhysicalDriveIterator : public SelkHandleIterator {
 public:
  struct _PHYSICAL_DRIVE_INFO {
    uint32_t number = 0;
  };
  explicit PhysicalDriveIterator(SELK_HANDLE* controller);
  // Adds a zero entry for a handle not held.
  uint32_t& GetNumber(SELK_HANDLE handle) { return m_info[handle].number; }

 private:
  std::unordered_map<SELK_HANDLE, _PHYSICAL_DRIVE_INFO> m_info;
};

// Tape drives (kind 0x8007) under a controller.
class TapeDriveIterator : public SelkHandleIterator {
 public:
  struct _TAPE_DRIVE_INFO {
    uint32_t number = 0;
  };
  explicit TapeDriveIterator(SELK_HANDLE* controller);
  uint32_t& GetNumber(SELK_HANDLE handle) { return m_info[handle].number; }

 private:
  std::unordered_map<SELK_HANDLE, _TAPE_DRIVE_INFO> m_info;
};

// SAS devices (kind 0x800E) behind a host bus adapter. The getters never
// change the iterator: a handle not held gives 0, an empty text, or leaves
// the buffer as it was.
class CSMIDeviceIterator : public SelkHandleIterator {
 public:
  // Type, port, group byte, address (8), attached address (8), last byte.
  struct _CSMI_DEVICE_INFO {
    uint8_t bytes[20] = {};
  };
  explicit CSMIDeviceIterator(SELK_HANDLE* adapter);

  uint8_t GetDeviceType(SELK_HANDLE handle) const;
  uint8_t GetPort(SELK_HANDLE handle) const;
  uint8_t GetGroupByte(SELK_HANDLE handle) const;
  void GetAddress(SELK_HANDLE handle, uint8_t* address) const;
  Common::string GetAddressText(SELK_HANDLE handle) const;
  Common::string GetAttachedAddressText(SELK_HANDLE handle) const;

 private:
  const _CSMI_DEVICE_INFO* Find(SELK_HANDLE handle) const;

  std::unordered_map<SELK_HANDLE, _CSMI_DEVICE_INFO> m_info;
};

// Array controllers of external storage (kind 0xC001, device type 12) behind
// a local adapter or controller, except those whose product id is exactly
// "ARRAY CONTROLLER".
class RemoteDeviceIterator : public SelkHandleIterator {
 public:
  explicit RemoteDeviceIterator(SELK_HANDLE* parent);
  _SELK_REMOTE_DEVICE_INFO& GetRemoteInfo(SELK_HANDLE handle) { return m_info[handle]; }

 private:
  std::unordered_map<SELK_HANDLE, _SELK_REMOTE_DEVICE_INFO> m_info;
};
