#pragma once

// The name arguments of storage systems and initiators: a free text held to
// its rule, offered with the current name and the name a device falls back
// to.

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "operations/read/OperationArguments.h"

// The device's attribute text, or fallback when the device or the attribute
// is missing.
Common::string TextOr(const Common::shared_ptr<Core::Device>& device, const char* name,
                      const Common::string& fallback);

// A root holding the string argument described by its rule, with the
// current name as its current instance and, where it differs, the fallback
// as the default (else the current name is the default too).
Common::shared_ptr<Core::Capability> NameCapabilities(const char* argument,
                                                      const OperationArguments::TextRule& rule,
                                                      const Common::string& current,
                                                      const Common::string& fallback);
