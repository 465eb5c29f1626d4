// External array controllers seen through a local controller: the
// storage-system controllers whose path through that controller carries a
// unit number appear as type-7 units of its physical-LUN report.

#include <algorithm>

#include "selksim/Simulator.h"

namespace SelkSim {

std::vector<ExternalUnit> ExternalUnitsOf(const Estate& estate, uint32_t controllerIndex) {
  std::vector<ExternalUnit> units;
  for (const StorageSystem& system : estate.storageSystems) {
    for (const Controller& controller : system.controllers) {
      for (const RemotePath& path : controller.paths) {
        if (path.hostKind == "controller" && path.hostIndex == controllerIndex && path.externalLun >= 0) {
          units.push_back(ExternalUnit{uint8_t(path.externalLun), &system, &controller, &path});
        }
      }
    }
  }
  return units;
}

void AddExternalUnits(const Estate& estate, uint32_t controllerIndex, const uint8_t* cdb, size_t cdbLength,
                      Transfer& transfer) {
  if (cdbLength < 10 || transfer.reply.size() < 8) return;
  const std::vector<ExternalUnit> units = ExternalUnitsOf(estate, controllerIndex);
  if (units.empty()) return;
  std::vector<uint8_t>& data = transfer.reply;
  const bool wide = (cdb[1] & 0x07) == 2;
  const size_t entrySize = wide ? 24 : 8;
  const uint64_t listLength = GetBig(data.data(), 4);  // in bytes
  // The reply may already be cut to the allocation length; new entries go
  // behind the complete list only.
  const bool complete = data.size() == 8 + listLength;
  PutBig(data.data(), listLength + units.size() * entrySize, 4);
  if (!complete) return;
  for (const ExternalUnit& unit : units) {
    std::vector<uint8_t> entry(entrySize, 0);
    entry[0] = unit.number;
    if (wide) {
      std::copy(unit.system->wwid.begin(), unit.system->wwid.end(), entry.begin() + 8);
      entry[16] = 0x07;
    }
    data.insert(data.end(), entry.begin(), entry.end());
  }
  const uint32_t allocation = uint32_t(GetBig(cdb + 6, 4));
  if (data.size() > allocation) data.resize(allocation);
}

}  // namespace SelkSim
