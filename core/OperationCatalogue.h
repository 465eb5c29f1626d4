#pragma once

// The operation catalogue: the device class table, the operation creators
// and the catalogued (device type, operation name) pairs. Each subsystem
// above the device model enters its device classes and operations here at
// start-up; the start-up registration (registry/) then enables the pairs it
// lists, which fills the class-wide operation lists.
//
// Filled once at start-up, before any device is built, and read-only
// afterwards; nothing here is locked.

#include "core/DeviceOperation.h"
#include "core/OperationRegistry.h"

#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core
{

// Makes new instances of one operation class.
class OperationCreator
{
public:
    // A new instance, never null.
    virtual Common::shared_ptr<DeviceOperation> Create() const = 0;
    virtual ~OperationCreator() {}
};

} // namespace Core

template <class Operation>
class DeviceOperationCreator : public Core::OperationCreator
{
public:
    Common::shared_ptr<Core::DeviceOperation> Create() const override
    {
        return Common::shared_ptr<Core::DeviceOperation>(new Operation());
    }
};

// Adds (type, list) to the device class table; a no-op when the type is
// already there (the first list stays). A null list is ignored. The list is
// not owned and must outlive the process's use of the table.
void RegisterDeviceClass(const Common::string& deviceType, Core::OperationList* operations);

// Catalogues the operation that the creator makes for the device type: makes
// a sample, reads its name and records the pair. The creator is kept when the
// pair is new and no kept creator yields the same name; otherwise it is
// deleted. Takes ownership of the creator in every case; null is ignored.
void RegisterOperationCreator(const Common::string& deviceType, Core::OperationCreator* creator);

// Whether (type, name) has been catalogued.
bool IsOperationCatalogued(const Common::string& deviceType, const Common::string& operationName);

// The kept creator of an operation name, or null when none is kept. Owned by
// the catalogue.
const Core::OperationCreator* FindOperationCreator(const Common::string& operationName);

// The class-wide operation list registered for a device type, or null.
Core::OperationList* FindDeviceClassOperations(const Common::string& deviceType);

// Enables a catalogued pair: appends one new instance of the operation to the
// type's class-wide list, where it serves every device of the class. False
// (and nothing appended) when the pair is not catalogued, the type has no
// registered list or no creator is kept for the name.
bool EnableOperation(const Common::string& deviceType, const Common::string& operationName);

// Enters the device class (a no-op once known) and catalogues the operation
// for it: the one-line form of a start-up catalogue entry.
template <class DeviceClass, class Operation>
void CatalogueOperation(const char* deviceType)
{
    RegisterDeviceClass(deviceType, DeviceOperationRegistry<DeviceClass>::GetOperationList());
    RegisterOperationCreator(deviceType, new DeviceOperationCreator<Operation>());
}
