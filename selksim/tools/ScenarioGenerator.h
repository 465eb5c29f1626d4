#pragma once

// Builds bigger estates from a scenario for measurements: more controllers,
// or more drives behind each controller. Every identity of a copied device
// is made new (serial numbers, WWIDs and SAS addresses, PCI buses and slots,
// ports, boxes, drive and logical-drive numbers), so the result is a scenario
// the simulator loads like any other. Texts in and out are scenario JSON.

#include <string>

namespace SelkSim {

// The base's local controllers, each with everything behind it, `factor`
// times over (factor 1 gives the base unchanged). The other sections of the
// base are kept once. False with a reason when the base cannot be read or a
// copy would not fit (a PCI bus past 255, a serial number past its length).
bool MultiplyControllers(const std::string& base, unsigned factor, std::string& result, std::string& error);

// Every local controller of the base with `factor` times its ports,
// enclosures, physical drives and arrays: copy c of a port, box, drive or
// logical drive gets a new name or number past the base's, and the drive and
// logical-drive limits grow to hold them. Controllers that hold devices this
// cannot copy (expanders, tapes, extents, active spares and the like) are
// refused with a reason.
bool MultiplyDrivesPerController(const std::string& base, unsigned factor, std::string& result,
                                 std::string& error);

// Checks that a scenario's identities are unique where the simulator and the
// engine key devices by them: serial numbers and WWIDs across the estate,
// PCI buses and slots across controllers, and per controller its port names,
// (port, box) pairs, (box, bay) pairs, drive and logical-drive numbers. False
// with the first duplicate found.
bool CheckScenarioIdentities(const std::string& scenario, std::string& error);

}  // namespace SelkSim
