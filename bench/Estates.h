#pragma once
// The estates the re-enumeration measurements run over, and the engine's
// tree brought up to one of them. Shared by the benchmark and the
// instruction-count program.

#include <map>
#include <string>

#include "common/SharedPtr.h"
#include "core/Device.h"

namespace BenchEstates {

// The bundled "default" and "large", the large estate with two and four times
// its controllers ("large_x2", "large_x4"), and "dense" (the large estate's
// controllers with 512 drives each). Any other name is a scenario file.
bool EstateText(const std::string& name, std::string& text, std::string& error);

// Loads the estate into the simulated library unless it is loaded already
// (a new load gives every object a new handle), drops the engine's tree
// below the root and brings it up to the estate with one full
// re-enumeration. False with the reason when it
// cannot be loaded.
bool UseEstate(const std::string& name, std::string& error);
// The same, loading the estate afresh even when it is the current one.
bool LoadEstate(const std::string& name, std::string& error);

// The engine's tree, with the discoveries and reads that start-up enables.
Common::shared_ptr<Core::Device> Root();

// One re-enumeration of the whole tree: every discover, read and
// association operation, the whole tree down.
void ReenumerateAll();

// Devices below the root by type (without "ATTR_VALUE_TYPE_"); answers
// their total.
int CountDevices(std::map<std::string, int>& counts);

}  // namespace BenchEstates
