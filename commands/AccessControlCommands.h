#pragma once

// ACCESS CONTROL IN (0x86) and OUT (0x87) of a storage system's controller:
// the access list, its disabling, host modes and host attributes. Each
// command carries an access key set with SetAccessKey (the first 8 bytes; an
// empty key sends zeros); keys are secrets and never logged. Report commands
// empty the caller's list or map first and fill it only from a successful
// exchange; the caller's containers must outlive the command. Every count
// taken from a reply is bounded by the reply buffer.

#include <cstdint>

#include "commands/BmicCommand.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/String.h"

struct SSP2_ACLENTRY {
  uint8_t bIdentifierType = 0;     // 1 transport identifier, 0 access identifier
  uint8_t protocolIdentifier = 0;  // 0 Fibre Channel, 6 SAS
  uint8_t initiatorID[16] = {};
  Common::list<uint16_t> wLogicalDriveList;
  uint8_t isGrantAll = 0;
  uint8_t isChanged = 0;
};

struct HOST_MODE_ATTRIBUTE {
  uint8_t bHostModeNumber = 0;
  uint8_t bHostStatus = 0;
  uint8_t bWWPN[8] = {};
  char bHostAlias[16] = {};
  uint8_t dwLUNOffset[4] = {};  // as received
  uint8_t hostStatusBit7 = 0;
};

// A first-generation entry: two 8-byte halves of the host identifier and a
// flag byte.
struct SSP1_ACLENTRY {
  uint8_t bytes[17] = {};
};

class AccessControlCommand : public ScsiCommand {
 public:
  void SetAccessKey(const Common::string& key) { m_key = key; }

 protected:
  // The key's first 8 bytes, or zeros.
  void PutKey(uint8_t* at) const;
  static void PutNewKey(uint8_t* at, const Common::string& key);
  // A 16-byte CDB: opcode, service action, the key (IN only), the length.
  bool Send(SCSIDevice& device, ScsiRequest& request, uint8_t opcode, uint8_t action, uint32_t cdbLength,
            uint8_t* data, uint32_t transferLength);

 private:
  Common::string m_key;
};

// Performs the command under the management key (AccessKeys.h) and, when
// that fails, once more with the empty key; the result is the last try's.
bool PerformWithAccessKey(AccessControlCommand& command, SCSIDevice& device);

class SSP2ReportACL : public AccessControlCommand {
 public:
  static constexpr uint32_t kMaxEntries = 91;
  static constexpr uint32_t kMaxListSize = 1u << 20;
  SSP2ReportACL(Common::list<SSP2_ACLENTRY>& entries, uint32_t& generation)
      : m_entries(entries), m_generation(generation) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::list<SSP2_ACLENTRY>& m_entries;
  uint32_t& m_generation;
};

// Sends the whole list (at most 91 entries); logical drives at or above the
// target's maximum (its BMICDevice's, else 32) are left out.
class SSP2ManageACL : public AccessControlCommand {
 public:
  SSP2ManageACL(const Common::list<SSP2_ACLENTRY>& entries, const Common::string& newKey, uint32_t generation)
      : m_entries(entries), m_newKey(newKey), m_generation(generation) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  const Common::list<SSP2_ACLENTRY>& m_entries;
  Common::string m_newKey;
  uint32_t m_generation;
};

class SSP2DisableACL : public AccessControlCommand {
 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;
};

class ReportHostModes : public AccessControlCommand {
 public:
  static constexpr uint32_t kReplySize = 2588;
  ReportHostModes(Common::map<uint8_t, Common::string>& modes, uint32_t& generation)
      : m_modes(modes), m_generation(generation) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::map<uint8_t, Common::string>& m_modes;
  uint32_t& m_generation;
};

class ReportHostAttributes : public AccessControlCommand {
 public:
  static constexpr uint32_t kReplySize = 5088;
  static constexpr uint32_t kMaxEntries = 127;
  ReportHostAttributes(Common::list<HOST_MODE_ATTRIBUTE>& hosts, uint32_t& generation)
      : m_hosts(hosts), m_generation(generation) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  Common::list<HOST_MODE_ATTRIBUTE>& m_hosts;
  uint32_t& m_generation;
};

// Sends the whole list (at most 127 records).
class MaintainHostAttributes : public AccessControlCommand {
 public:
  MaintainHostAttributes(const Common::list<HOST_MODE_ATTRIBUTE>& hosts, const Common::string& newKey,
                         uint32_t generation)
      : m_hosts(hosts), m_newKey(newKey), m_generation(generation) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  const Common::list<HOST_MODE_ATTRIBUTE>& m_hosts;
  Common::string m_newKey;
  uint32_t m_generation;
};

class SSP1ReportACL : public AccessControlCommand {
 public:
  static constexpr uint32_t kReplySize = 2568;
  SSP1ReportACL(uint8_t& flag, Common::list<SSP1_ACLENTRY>& entries) : m_flag(flag), m_entries(entries) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t& m_flag;
  Common::list<SSP1_ACLENTRY>& m_entries;
};

// Sends at most 64 entries.
class SSP1ManageACL : public AccessControlCommand {
 public:
  static constexpr uint32_t kMaxEntries = 64;
  SSP1ManageACL(uint8_t enable, const Common::list<SSP1_ACLENTRY>& entries, const Common::string& newKey)
      : m_enable(enable), m_entries(entries), m_newKey(newKey) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override;

 private:
  uint8_t m_enable;
  const Common::list<SSP1_ACLENTRY>& m_entries;
  Common::string m_newKey;
};
