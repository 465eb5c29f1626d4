/*
 * Holds one process-wide catalogue in ordered containers and turns its entries into live
 * operations. Registration fills the class table, the pair set and the creator map;
 * EnableOperation then needs a hit in each of the three before it appends an instance to a class
 * list. The class and its operations must therefore be registered before a pair is enabled, and a
 * pair enabled too early just yields false.
 */
#include "core/OperationCatalogue.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

std::string Key(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

struct Catalogue {
    std::map<std::string, Core::OperationList*> classes;
    std::set<std::pair<std::string, std::string>> pairs;
    std::map<std::string, std::unique_ptr<Core::OperationCreator>> creators;
};

Catalogue& TheCatalogue()
{
    // Built on the first call, so registration that runs during static initialisation of another
    // source file still finds a constructed catalogue.
    static Catalogue catalogue;
    return catalogue;
}

} // namespace

void RegisterDeviceClass(const Common::string& deviceType, Core::OperationList* operations)
{
    if (operations == nullptr) return;
    TheCatalogue().classes.emplace(Key(deviceType), operations);
}

void RegisterOperationCreator(const Common::string& deviceType, Core::OperationCreator* creator)
{
    // Taking ownership before any check makes each early return below delete the creator.
    std::unique_ptr<Core::OperationCreator> held(creator);
    if (!held) return;
    Common::shared_ptr<Core::DeviceOperation> sample = held->Create();
    if (sample.Get() == nullptr) return;
    const std::string name = Key(sample->Name());
    Catalogue& catalogue = TheCatalogue();
    // The pair is recorded even when the creator is then dropped: one operation under two device
    // types gives two pairs but one creator, the first.
    if (!catalogue.pairs.emplace(Key(deviceType), name).second) return;
    if (catalogue.creators.find(name) == catalogue.creators.end()) {
        catalogue.creators.emplace(name, std::move(held));
    }
}

bool IsOperationCatalogued(const Common::string& deviceType, const Common::string& operationName)
{
    const Catalogue& catalogue = TheCatalogue();
    return catalogue.pairs.count(std::make_pair(Key(deviceType), Key(operationName))) != 0;
}

const Core::OperationCreator* FindOperationCreator(const Common::string& operationName)
{
    const Catalogue& catalogue = TheCatalogue();
    const auto found = catalogue.creators.find(Key(operationName));
    return found == catalogue.creators.end() ? nullptr : found->second.get();
}

Core::OperationList* FindDeviceClassOperations(const Common::string& deviceType)
{
    const Catalogue& catalogue = TheCatalogue();
    const auto found = catalogue.classes.find(Key(deviceType));
    return found == catalogue.classes.end() ? nullptr : found->second;
}

bool EnableOperation(const Common::string& deviceType, const Common::string& operationName)
{
    if (!IsOperationCatalogued(deviceType, operationName)) return false;
    Core::OperationList* operations = FindDeviceClassOperations(deviceType);
    const Core::OperationCreator* creator = FindOperationCreator(operationName);
    if (operations == nullptr || creator == nullptr) return false;
    Common::shared_ptr<Core::DeviceOperation> operation = creator->Create();
    if (operation.Get() == nullptr) return false;
    operations->PushBack(operation);
    return true;
}
