#include "schema/ArrayIds.h"

#include <algorithm>
#include <optional>

#include "core/DeviceLookup.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"

namespace Schema {

namespace {

std::set<size_t> DrivesOf(const DriveMap& map) {
  std::set<size_t> drives;
  const size_t end = map.ByteCount() * 8;
  for (size_t n = map.NextSet(0); n < end; n = map.NextSet(n + 1)) drives.insert(n);
  return drives;
}

bool Share(const std::set<size_t>& a, const std::set<size_t>& b) {
  for (size_t n : a) {
    if (b.count(n) != 0) return true;
  }
  return false;
}

}  // namespace

uint32_t ArrayIdSource::TakeArrayId(uint32_t number) {
  const uint32_t id = number < m_next ? m_next : number;
  m_next = id + 1;
  return id;
}

void ArrayIdSource::LeaveHint(uint32_t id, const DriveMap& drives) {
  m_hints.push_back({id, DrivesOf(drives)});
}

ArrayIdSource::Traits ArrayIdSource::TraitsOf(Array& array) {
  Traits traits;
  traits.held = DrivesOf(array.GetDataDriveMap());
  const std::set<size_t> transient = DrivesOf(array.GetTransientDataDriveMap());
  traits.held.insert(transient.begin(), transient.end());
  LogicalDriveMap& logical = array.GetLogicalDriveMap();
  const size_t end = std::min<size_t>(logical.ByteCount() * 8, size_t(0xFFFF) + 1);
  for (size_t n = logical.NextSet(0); n < end; n = logical.NextSet(n + 1)) traits.volumes[uint16_t(n)];
  for (Core::DeviceList::iterator it = array.ChildrenBegin(); it != array.ChildrenEnd(); ++it) {
    const LogicalDrive* drive = dynamic_cast<const LogicalDrive*>(it->Get());
    if (drive == nullptr) continue;
    const auto volume = traits.volumes.find(drive->GetDriveNumber());
    if (volume != traits.volumes.end())
      volume->second = (*it)->GetValueString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER").CStr();
  }
  return traits;
}

namespace {

typedef std::map<uint16_t, std::string> Volumes;

// Rule 2: the same logical drives, each the same volume, known on both sides.
bool HoldsTheVolumesOf(const Volumes& found, const Volumes& known) {
  if (found.empty() || found.size() != known.size()) return false;
  for (const auto& [number, volume] : found) {
    const auto other = known.find(number);
    if (volume.empty() || other == known.end() || other->second != volume) return false;
  }
  return true;
}

// Rule 3's logical drives: one in common (the same volume where both are
// known), or none known before: an array's first logical drives are made on
// it. An array that lost every logical drive it had was deleted with its last
// one, and what stands on its drives now is another.
bool ShareALogicalDrive(const Volumes& found, const Volumes& known) {
  if (known.empty()) return true;
  for (const auto& [number, volume] : found) {
    const auto other = known.find(number);
    if (other != known.end() && (volume.empty() || other->second.empty() || other->second == volume))
      return true;
  }
  return false;
}

}  // namespace

void ArrayIdSource::GiveArrayIds(Core::Device& holder) {
  std::vector<Array*> arrays;
  for (Core::DeviceList::iterator it = holder.ChildrenBegin(); it != holder.ChildrenEnd(); ++it) {
    Array* array = dynamic_cast<Array*>(it->Get());
    if (array != nullptr && array->IsPresent()) arrays.push_back(array);
  }
  std::stable_sort(arrays.begin(), arrays.end(),
                   [](const Array* a, const Array* b) { return a->GetArrayNumber() < b->GetArrayNumber(); });
  std::vector<Traits> traits;
  for (Array* array : arrays) traits.push_back(TraitsOf(*array));

  std::vector<std::optional<uint32_t>> ids(arrays.size());
  std::set<uint32_t> taken;
  const auto open = [&](uint32_t id) { return m_known.count(id) != 0 && taken.count(id) == 0; };
  const auto give = [&](size_t i, uint32_t id) {
    ids[i] = id;
    taken.insert(id);
  };
  // 1. The hints, in the order the writes left them.
  for (const Hint& hint : m_hints) {
    for (size_t i = 0; i < arrays.size() && open(hint.id); ++i) {
      if (!ids[i] && Share(traits[i].held, hint.drives)) give(i, hint.id);
    }
  }
  m_hints.clear();
  // 2 and 3, each over the arrays in the controller's order and the ids
  // known in ascending order.
  const auto keep = [&](bool (*rule)(const Traits& found, const Traits& known)) {
    for (size_t i = 0; i < arrays.size(); ++i) {
      for (auto known = m_known.begin(); !ids[i] && known != m_known.end(); ++known) {
        if (open(known->first) && rule(traits[i], known->second)) give(i, known->first);
      }
    }
  };
  keep([](const Traits& found, const Traits& known) {
    return HoldsTheVolumesOf(found.volumes, known.volumes);
  });
  keep([](const Traits& found, const Traits& known) {
    return Share(found.held, known.held) && ShareALogicalDrive(found.volumes, known.volumes);
  });
  // 4. The rest, in the controller's order; an id not kept is never given
  // again.
  m_known.clear();
  for (size_t i = 0; i < arrays.size(); ++i) {
    if (!ids[i]) ids[i] = TakeArrayId(arrays[i]->GetArrayNumber());
    arrays[i]->SetGivenId(*ids[i]);
    m_known[*ids[i]] = traits[i];
  }
}

void LeaveArrayIdHint(Array& array, const DriveMap& drives) {
  ArrayIdSource* source = dynamic_cast<ArrayIdSource*>(ControllingDeviceOf(array.GetParent().Get()));
  if (source != nullptr && array.HasId()) source->LeaveHint(array.GivenId(), drives);
}

void GiveArrayIdsAfter(Core::Device& holder, const std::vector<Common::string>& succeeded) {
  const Common::string discovery("OPERATION_DISCOVER_ARRAYS");
  if (std::find(succeeded.begin(), succeeded.end(), discovery) == succeeded.end()) return;
  if (ArrayIdSource* source = dynamic_cast<ArrayIdSource*>(ControllingDeviceOf(&holder)))
    source->GiveArrayIds(holder);
}

}  // namespace Schema
