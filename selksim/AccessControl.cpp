// ACCESS CONTROL IN (0x86) and OUT (0x87) of a storage system's controller:
// the access list (REPORT ACL, MANAGE ACL, DISABLE ACCESS CONTROLS) and the
// vendor host modes (0x18) and host attributes (0x19). While the list is not
// enforced any key is accepted; once managed, only the management key is.
// MANAGE ACL changes the entries it names and keeps the others.

#include <algorithm>
#include <cstring>

#include "selksim/Simulator.h"
#include "tables/AccessKeyDefaults.h"

namespace SelkSim {

namespace {

// Answers the two access control commands from a storage system's AccessControl state and applies
// the changes they ask for. AccessControlCommand checks the CDB, the transfer direction and the
// key, then either builds a reply or passes the caller's parameter list to ManageAcl or
// MaintainHosts. Replies are big-endian blocks whose leading length is filled in last. Both OUT
// handlers parse their whole list before they touch the state, so a refused list changes nothing.
// The access list and the host attributes each have their own generation counter.
constexpr const char* kHostModes[] = {"Default", "Windows", "Linux", "VMware", "OpenVMS", "Solaris"};

void PutBig32(uint8_t* at, uint32_t value) { PutBig(at, value, 4); }

// An empty stored key means the default key is in force. KeyAccepted reads 8 bytes from the
// result, so a stored key must be empty or at least 8 bytes long; ManageAcl stores exactly 8.
std::string KeyOf(const AccessControl& access) {
  return access.managementKey.empty() ? std::string(AccessKeyDefaults::kManagementKey) : access.managementKey;
}

// Compares 8 raw bytes, so zero bytes inside a key count too. The caller must have checked that 8
// bytes can be read at key.
bool KeyAccepted(const AccessControl& access, const uint8_t* key) {
  return !access.enforced || std::memcmp(key, KeyOf(access).data(), 8) == 0;
}

// Lays out an 8-byte header and one page per entry. An entry with two LUNs takes 32 + 2 * 20 = 72
// bytes; its page length field holds 68, and the header length becomes 76 when it is the sole
// entry.
std::vector<uint8_t> AccessList(const AccessControl& access) {
  std::vector<uint8_t> data(8, 0);
  PutBig32(data.data() + 4, access.generation);
  for (const AclEntry& entry : access.acl) {
    // A grant-all page carries no LUN descriptors, even when the entry still holds LUNs.
    const size_t descriptors = entry.grantAll ? 0 : entry.luns.size();
    std::vector<uint8_t> page(32 + 20 * descriptors, 0);
    page[0] = entry.grantAll ? 1 : 0;
    PutBig(page.data() + 2, page.size() - 4, 2);
    page[5] = entry.identifierType;
    PutBig(page.data() + 6, 24, 2);
    if (entry.identifierType == 1) {
      page[8] = entry.protocol;
      // The identifier's offset depends on the protocol: 12 for protocol 6, otherwise 16.
      // ManageAcl reads from the same offsets, so the two must change together.
      std::memcpy(page.data() + (entry.protocol == 6 ? 12 : 16), entry.id.data(), 8);
    } else {
      page[4] = 0x80;
      std::memcpy(page.data() + 8, entry.id.data(), 16);
    }
    for (size_t i = 0; i < descriptors; ++i) {
      uint8_t* d = page.data() + 32 + 20 * i;
      // Splits a 14-bit LUN over two bytes and marks it with 0x40, in both LUN fields of the
      // descriptor. LUN 300 (0x012C) becomes 0x41 0x2C.
      d[4] = d[12] = uint8_t(0x40 | ((entry.luns[i] >> 8) & 0x3F));
      d[5] = d[13] = uint8_t(entry.luns[i]);
    }
    data.insert(data.end(), page.begin(), page.end());
  }
  PutBig32(data.data(), uint32_t(data.size() - 4));
  return data;
}

// A mode's number is its position in kHostModes, so reordering the table renumbers the modes. A
// name has 16 bytes of room after the 4-byte start of its entry.
std::vector<uint8_t> HostModes() {
  std::vector<uint8_t> data(8, 0);
  uint8_t number = 0;
  for (const char* name : kHostModes) {
    std::vector<uint8_t> entry(20, 0);
    entry[0] = number++;
    std::memcpy(entry.data() + 4, name, std::strlen(name));
    data.insert(data.end(), entry.begin(), entry.end());
  }
  PutBig32(data.data(), uint32_t(data.size() - 4));
  return data;
}

std::vector<uint8_t> HostAttributes(const AccessControl& access) {
  std::vector<uint8_t> data(8, 0);
  PutBig32(data.data() + 4, access.hostGeneration);
  for (const HostAttribute& host : access.hostAttributes) {
    std::vector<uint8_t> entry(40, 0);
    entry[0] = host.mode;
    entry[1] = host.status;
    std::memcpy(entry.data() + 8, host.wwpn.data(), 8);
    // An alias is cut to 16 bytes and has no terminator when it fills them; MaintainHosts reads it
    // back with the same limit.
    std::memcpy(entry.data() + 16, host.alias.data(), std::min<size_t>(host.alias.size(), 16));
    std::memcpy(entry.data() + 32, &host.lunOffset, 4);
    data.insert(data.end(), entry.begin(), entry.end());
  }
  PutBig32(data.data(), uint32_t(data.size() - 4));
  return data;
}

// The parameter list of an OUT command: its header's key, new key and
// generation checked against the controller's.
struct OutHeader {
  const uint8_t* data;
  // The length given in the CDB, which may be smaller than the caller's buffer.
  uint32_t length;
};

Completion ManageAcl(AccessControl& access, OutHeader list) {
  const Completion badList = Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  if (list.length < 28) return Completion::Check(kIllegalRequest, kAscParameterListLength);
  if (!KeyAccepted(access, list.data + 4)) return badList;
  // The list must carry the current generation, so a caller that read the list before another
  // change is refused.
  if (GetBig(list.data + 24, 4) != access.generation) return badList;
  std::vector<AclEntry> acl;
  for (uint32_t at = 28; at < list.length;) {
    if (at + 32 > list.length) return badList;
    const uint8_t* page = list.data + at;
    const uint32_t pageLength = uint32_t(GetBig(page + 2, 2)) + 4;
    // A page is 32 bytes plus whole 20-byte descriptors: 72 passes with two, 80 is refused. The
    // lower bound also makes sure that the loop advances.
    if (pageLength < 32 || at + pageLength > list.length || (pageLength - 32) % 20 != 0) return badList;
    AclEntry entry;
    entry.grantAll = page[0] == 1;
    entry.identifierType = page[5];
    if (entry.identifierType == 1) {
      entry.protocol = page[8] & 0x0F;
      std::memcpy(entry.id.data(), page + (entry.protocol == 6 ? 12 : 16), 8);
    } else {
      std::memcpy(entry.id.data(), page + 8, 16);
    }
    for (uint32_t d = 32; d < pageLength; d += 20)
      entry.luns.push_back(uint16_t((page[d + 4] & 0x3F) << 8 | page[d + 5]));
    acl.push_back(entry);
    at += pageLength;
  }
  // Each page replaces the entry of its identifier or adds one; entries the
  // list does not name stay as they were.
  for (const AclEntry& entry : acl) {
    // Type, protocol and identifier make up an entry's identity. If the list names one identifier
    // twice, the later page wins, because the first is already in the access list by then.
    auto same = std::find_if(access.acl.begin(), access.acl.end(), [&entry](const AclEntry& old) {
      return old.identifierType == entry.identifierType && old.protocol == entry.protocol &&
             old.id == entry.id;
    });
    if (same != access.acl.end()) {
      *same = entry;
    } else {
      access.acl.push_back(entry);
    }
  }
  std::string newKey(reinterpret_cast<const char*>(list.data + 12), 8);
  if (newKey != std::string(8, '\0')) access.managementKey = newKey;
  access.enforced = true;
  ++access.generation;
  return Completion::Good();
}

Completion MaintainHosts(AccessControl& access, OutHeader list) {
  const Completion badList = Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  // The host list replaces the whole table, unlike the access list, so a bare 28-byte header
  // empties it.
  if (list.length < 28 || (list.length - 28) % 40 != 0)
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  if (!KeyAccepted(access, list.data + 4)) return badList;
  std::vector<HostAttribute> hosts;
  for (uint32_t at = 28; at + 40 <= list.length; at += 40) {
    const uint8_t* e = list.data + at;
    HostAttribute host;
    host.mode = e[0];
    host.status = uint8_t(e[1] & 0x80);
    std::memcpy(host.wwpn.data(), e + 8, 8);
    host.alias.assign(reinterpret_cast<const char*>(e + 16),
                      strnlen(reinterpret_cast<const char*>(e + 16), 16));
    hosts.push_back(host);
  }
  access.hostAttributes = hosts;
  ++access.hostGeneration;
  return Completion::Good();
}

}  // namespace

Completion AccessControlCommand(Simulator& sim, StorageSystem& system, const uint8_t* cdb, size_t cdbLength,
                                Transfer& transfer) {
  const Completion invalid = Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (cdbLength < 16) return invalid;
  AccessControl& access = system.access;
  const uint8_t action = cdb[1] & 0x1F;
  const uint32_t length = uint32_t(GetBig(cdb + 10, 4));
  if (cdb[0] == 0x86) {
    if (!transfer.In()) return invalid;
    if (!KeyAccepted(access, cdb + 2)) return invalid;
    switch (action) {
      case 0x00:
        return ReplyUpTo(AccessList(access), length, transfer);
      case 0x18:
        return ReplyUpTo(HostModes(), length, transfer);
      case 0x19:
        return ReplyUpTo(HostAttributes(access), length, transfer);
      default:
        return invalid;
    }
  }
  // The list handlers read up to length, so it must not exceed the buffer that was really passed.
  if (!transfer.Out() || transfer.data == nullptr || length > transfer.length) return invalid;
  const OutHeader list{transfer.data, length};
  Completion done = invalid;
  switch (action) {
    case 0x00:
      done = ManageAcl(access, list);
      break;
    case 0x01:
      // The key ends at byte 11, so 12 bytes are enough here.
      if (length < 12) return Completion::Check(kIllegalRequest, kAscParameterListLength);
      if (!KeyAccepted(access, list.data + 4))
        return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
      // Drops the entries and the enforcement but leaves the management key and the host
      // attributes as they are.
      access.enforced = false;
      access.acl.clear();
      ++access.generation;
      done = Completion::Good();
      break;
    case 0x19:
      done = MaintainHosts(access, list);
      break;
    default:
      return invalid;
  }
  if (done.scsiStatus == 0) sim.Changed(1, system.controllers.front().objectId, false);
  return done;
}

}  // namespace SelkSim
