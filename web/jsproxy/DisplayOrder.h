#pragma once
// The display list of a device: what the interface shows below it. The
// drives and initiators a few associations name (the data, spare and
// transient drives of an array, the unassigned drives of a controller or
// storage system, the initiators with access to a storage system or logical
// drive), the children without the drives those associations already show
// (and, below a storage system, without the initiators its access list
// grants the system or a logical drive: a host shows wherever its list
// grants it, and below the system when it grants it nothing), and every
// tape drive below a controller or storage system; sorted by
// port, box and bay, and a controller's arrays in its order (by number). The
// SSD list is the drives and arrays an SSD request walks, unsorted but for
// the arrays, in the same order.
//
// Runs on the request's thread under the engine lock; reads the tree and
// changes nothing. The same device may occur twice when two ways reach it.

#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"

namespace ZAVOWEBCORE {

typedef std::vector<Common::shared_ptr<Core::Device>> DisplayList;

DisplayList GetDisplayChildren(const Common::shared_ptr<Core::Device>& device);
DisplayList GetSsdDisplayChildren(const Common::shared_ptr<Core::Device>& device);

// True when a may stay in front of b: internal ports ("1I") before external
// ones ("1E"), each by number, two-digit ports after both; then boxes and
// bays as numbers. A device without port, box or bay is in order with
// anything, so the sort never moves a device across it.
bool IsInLocationOrder(const Common::shared_ptr<Core::Device>& a, const Common::shared_ptr<Core::Device>& b);

}  // namespace ZAVOWEBCORE
