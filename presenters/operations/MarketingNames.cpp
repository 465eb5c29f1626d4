/*
 * Turns what a device reports about itself into the product name shown for it. Each kind of device
 * has a table of exact keys and a getter that looks up an attribute there and falls back to a
 * general name, so the name getters return some text even for a null device. Enclosures take a
 * second step: a product id without a row of its own is folded into its family by
 * GetEnclosureProductInfo, and the result is looked up in the same table.
 */
#include "presenters/operations/MarketingNames.h"

#include <cstring>

#include "common/Synchronization.h"
#include "core/PrivateAttributeSource.h"

// The names of the code names are those the catalogue shows for them.
const MarketingNameRow kControllerMarketingNames[kControllerMarketingNameRowCount] = {
    {"ATTR_VALUE_CONTROLLER_NAME_DUNMORE", "Tessar U210"},
    {"ATTR_VALUE_CONTROLLER_NAME_QUORN", "Tessar U220"},
    {"ATTR_VALUE_CONTROLLER_NAME_QUARRIM", "Tessar U230"},
    {"ATTR_VALUE_CONTROLLER_NAME_UMBRELL", "Tessar U240"},
    {"ATTR_VALUE_CONTROLLER_NAME_SKELLAN", "Tessar C310"},
    {"ATTR_VALUE_CONTROLLER_NAME_ORVANE", "Tessar C320"},
    {"ATTR_VALUE_CONTROLLER_NAME_MARLOWEN", "Tessar C410"},
    {"ATTR_VALUE_CONTROLLER_NAME_VETHRA", "Tessar C420"},
    {"ATTR_VALUE_CONTROLLER_NAME_BRENNOCK", "Tessar C430"},
    {"ATTR_VALUE_CONTROLLER_NAME_DRAVIN", "Tessar M510"},
    {"ATTR_VALUE_CONTROLLER_NAME_PETTREL", "Tessar M520"},
    {"ATTR_VALUE_CONTROLLER_NAME_ASHBY", "Tessar M530"},
    {"ATTR_VALUE_CONTROLLER_NAME_BARROW", "Tessar M540"},
    {"ATTR_VALUE_CONTROLLER_NAME_QUESSEL", "Tessar M610"},
    {"ATTR_VALUE_CONTROLLER_NAME_CARRICK", "Tessar M620"},
    {"ATTR_VALUE_CONTROLLER_NAME_DELLAN", "Tessar M630"},
    {"ATTR_VALUE_CONTROLLER_NAME_ELSWICK", "Tessar M640"},
    {"ATTR_VALUE_CONTROLLER_NAME_FENMORE", "Tessar M650"},
    {"ATTR_VALUE_CONTROLLER_NAME_GARVIN", "Tessar V710"},
    {"ATTR_VALUE_CONTROLLER_NAME_HALDANE", "Tessar V720"},
    {"ATTR_VALUE_CONTROLLER_NAME_ISLAY", "Tessar V730"},
    {"ATTR_VALUE_CONTROLLER_NAME_JARROW", "Tessar V740"},
    {"ATTR_VALUE_CONTROLLER_NAME_KENDRA", "Tessar V750"},
    {"ATTR_VALUE_CONTROLLER_NAME_LOWRY", "Tessar N810"},
    {"ATTR_VALUE_CONTROLLER_NAME_MORVEN", "Tessar N820"},
    {"ATTR_VALUE_CONTROLLER_NAME_NETHERBY", "Tessar N830"},
    {"ATTR_VALUE_CONTROLLER_NAME_OSWIN", "Tessar N840"},
    {"ATTR_VALUE_CONTROLLER_NAME_PENRITH", "Tessar N850"},
    {"ATTR_VALUE_CONTROLLER_NAME_RANNOCH", "Tessar N860"},
    {"ATTR_VALUE_CONTROLLER_NAME_SELBY", "Tessar N870"},
    {"ATTR_VALUE_CONTROLLER_NAME_TAVISH", "Tessar W910"},
    {"ATTR_VALUE_CONTROLLER_NAME_ULLOCK", "Tessar W920"},
    {"ATTR_VALUE_CONTROLLER_NAME_VARDEN", "Tessar W930"},
    {"ATTR_VALUE_CONTROLLER_NAME_WHARFE", "Tessar W940"},
    {"ATTR_VALUE_CONTROLLER_NAME_YARROW", "Tessar W950"},
    {"ATTR_VALUE_CONTROLLER_NAME_ZENNOR", "Tessar W960"},
    {"ATTR_VALUE_CONTROLLER_NAME_ALDOUS", "Tessar W970"},
    {"ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL", "Bramble CL"},
    {"ATTR_VALUE_CONTROLLER_NAME_KESTREL", "Kestrel"},
    {"ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL", "Bramble EL"},
    {"ATTR_VALUE_CONTROLLER_NAME_OMBREL", "Ombrel"},
    {"ATTR_VALUE_CONTROLLER_NAME_FALVORN", "Falvorn"},
    {"ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS", "Tallis SAS"},
    {"ATTR_VALUE_CONTROLLER_NAME_GENERIC", "Tessar Controller"},
};

// The maker's host bus adapter boards (0x7A5E0A00 to 0x7A5E0A04).
const MarketingNameRow kAdapterMarketingNames[kAdapterMarketingNameRowCount] = {
    {"2052983296", "Tessar H210 Host Bus Adapter"}, {"2052983297", "Tessar H220 Host Bus Adapter"},
    {"2052983298", "Tessar H221 Host Bus Adapter"}, {"2052983299", "Tessar H240 Host Bus Adapter"},
    {"2052983300", "Tessar H241 Host Bus Adapter"},
};

// The first three are the boards that fold into the two board families.
const MarketingNameRow kSEPMarketingNames[kSEPMarketingNameRowCount] = {
    {"TALLIS LFF 12   ", "Tallis LFF 12 Enclosure Board"},
    {"TALLIS SFF 25   ", "Tallis SFF 25 Enclosure Board"},
    {"TALLIS EXP 12G  ", "Tallis 12G Expander Card"},
    {"BASTRION 12LFF  ", "BASTRION 12 LFF DRIVE CAGE"},
    {"BASTRION 25SFF  ", "BASTRION 25 SFF DRIVE CAGE"},
    {"VT BAYMOD 2600  ", "BAYMOD 2600 DISK ENCLOSURE"},
    {"VT BAYMOD 2700  ", "BAYMOD 2700 DISK ENCLOSURE"},
};

// The row count is fixed apart from the list. One row too many fails to compile, while a count set
// too high leaves empty rows at the end that Lookup still visits.
const MarketingNameRow kStorageSystemMarketingNames[kStorageSystemMarketingNameRowCount] = {
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_CL", "Bramble CL Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", "Kestrel Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL", "Bramble EL Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL", "Ombrel Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_FALVORN", "Falvorn Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF", "Tallis SAS LFF Storage System"},
    {"ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_SFF", "Tallis SAS SFF Storage System"},
};

// Thirteen raw product ids, then the four enclosure families.
const MarketingNameRow kEnclosureMarketingNames[kEnclosureMarketingNameRowCount] = {
    {"BASTRION 12LFF  ", "BASTRION 12 LFF DRIVE CAGE"},
    {"BASTRION 25SFF  ", "BASTRION 25 SFF DRIVE CAGE"},
    {"VT BAYMOD 2600  ", "BAYMOD 2600 DISK ENCLOSURE"},
    {"VT BAYMOD 2700  ", "BAYMOD 2700 DISK ENCLOSURE"},
    {"VT SASBOX 6G    ", "SASBOX 6G SAS Enclosure"},
    {"VT SASBOX 12G   ", "SASBOX 12G SAS Enclosure"},
    {"TALLIS LFF 12   ", "Tallis SAS LFF Drive Enclosure"},
    {"TALLIS SFF 25   ", "Tallis SAS SFF Drive Enclosure"},
    {"VT JBOD 12G     ", "JBOD 12G Disk Enclosure"},
    {"VT DISKSHELF 14 ", "DISKSHELF 14 Disk Enclosure"},
    {"VT DISKSHELF 28 ", "DISKSHELF 28 Disk Enclosure"},
    {"VT MODBOX 2U    ", "MODBOX 2U Disk Enclosure"},
    {"VT MODBOX 4U    ", "MODBOX 4U Disk Enclosure"},
    {"VT SASBOX FAMILY", "SASBOX SAS Enclosure"},
    {"VT BAYMOD FAMILY", "BAYMOD Disk Enclosure"},
    {"BASTRION FAMILY ", "BASTRION Drive Cage"},
    {"VT JBOD FAMILY  ", "JBOD Disk Enclosure"},
};

// Several product ids share one family, including ids with no name row, such as "BASTRION 8SFF
// ". Ids spelled out here are padded with blanks to 16 characters and must stay so, since the
// comparison is exact. A new enclosure family also needs a row in kEnclosureMarketingNames, or its
// members without a row of their own are named "Storage Enclosure".
const ProductFamilyRow kProductFamilies[kProductFamilyRowCount] = {
    {"TALLIS LFF 12   ", kInternalBoardFamilyId}, {"TALLIS SFF 25   ", kInternalBoardFamilyId},
    {"TALLIS EXP 12G  ", kExternalBoardFamilyId}, {"VT SASBOX 6G    ", "VT SASBOX FAMILY"},
    {"VT SASBOX 6G LFF", "VT SASBOX FAMILY"},     {"VT SASBOX 12G   ", "VT SASBOX FAMILY"},
    {"VT BAYMOD 2600  ", "VT BAYMOD FAMILY"},     {"VT BAYMOD 2700  ", "VT BAYMOD FAMILY"},
    {"VT BAYMOD 2800  ", "VT BAYMOD FAMILY"},     {"BASTRION 12LFF  ", "BASTRION FAMILY "},
    {"BASTRION 25SFF  ", "BASTRION FAMILY "},     {"BASTRION 8SFF   ", "BASTRION FAMILY "},
    {"BASTRION 4LFF   ", "BASTRION FAMILY "},     {"BASTRION 2SFF   ", "BASTRION FAMILY "},
    {"VT JBOD 12G     ", "VT JBOD FAMILY  "},     {"VT JBOD 6G      ", "VT JBOD FAMILY  "},
};

namespace {

// Searches from the top, and the first equal key wins. Taking the rows as an array reference lets
// N come from the table itself. The result points to the table's own text, not to the key, so it
// stays valid after a temporary key is gone; null means no row.
template <std::size_t N>
const char* Lookup(const MarketingNameRow (&rows)[N], const Common::string& key) {
  for (const MarketingNameRow& row : rows) {
    if (key == row.key) return row.name;
  }
  return nullptr;
}

// The name of the row whose key is the device's attribute, or null.
template <std::size_t N>
const char* LookupAttribute(const MarketingNameRow (&rows)[N], Core::Device& device, const char* attribute) {
  // A missing attribute yields null without a search, so callers treat it just like an unlisted
  // value.
  return device.HasAttribute(attribute) ? Lookup(rows, device.GetValueString(attribute)) : nullptr;
}

// Checks the length first, so memcmp never reads past a text shorter than the prefix. Case and
// blanks count.
bool StartsWith(const Common::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  return text.Length() >= length && std::memcmp(text.CStr(), prefix, length) == 0;
}

}  // namespace

// Each step overrides the one before: "Tessar", then "Kelpie" for a remote controller, then the
// table's row. A remote controller named ATTR_VALUE_CONTROLLER_NAME_KESTREL ends as "Kestrel", and
// one without a row stays "Kelpie".
Common::string GetControllerMarketingName(const Common::shared_ptr<Core::Device>& controller) {
  Common::string name("Tessar");
  if (controller.Get() == nullptr) return name;
  Core::Device& device = *controller.Get();
  if (device.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) name = "Kelpie";
  if (const char* row = LookupAttribute(kControllerMarketingNames, device, "ATTR_NAME_CONTROLLER_NAME"))
    name = row;
  return name;
}

// The table comes before the adapter's own description, so a listed board keeps its listed name:
// subsystem id "2052983297" gives "Tessar H220 Host Bus Adapter". The id is compared as decimal
// text.
Common::string GetAdapterMarketingName(const Common::shared_ptr<Core::Device>& adapter) {
  if (adapter.Get() == nullptr) return Common::string("Host Bus Adapter");
  Core::Device& device = *adapter.Get();
  if (const char* row = LookupAttribute(kAdapterMarketingNames, device, "ATTR_NAME_SUBSYSTEM_ID")) {
    return Common::string(row);
  }
  // An unlisted board goes by its own description, returned unchanged.
  if (device.HasAttribute("ATTR_NAME_CONTROLLER_DESCRIPTION")) {
    return device.GetValueString("ATTR_NAME_CONTROLLER_DESCRIPTION");
  }
  return Common::string("Host Bus Adapter");
}

// A null device, a missing product id and an unlisted one all end as "SEP".
Common::string GetSEPMarketingName(const Common::shared_ptr<Core::Device>& sep) {
  const char* row = sep.Get() != nullptr
                        ? LookupAttribute(kSEPMarketingNames, *sep.Get(), "ATTR_NAME_PRODUCT_ID")
                        : nullptr;
  return Common::string(row != nullptr ? row : "SEP");
}

// Falls back to "Kelpie", the same word a remote controller without a row gets.
Common::string GetStorageSystemMarketingName(const Common::shared_ptr<Core::Device>& system) {
  const char* row = system.Get() != nullptr ? LookupAttribute(kStorageSystemMarketingNames, *system.Get(),
                                                              "ATTR_NAME_STORAGE_SYSTEM_NAME")
                                            : nullptr;
  return Common::string(row != nullptr ? row : "Kelpie");
}

Common::string GetEnclosureMarketingName(const Common::shared_ptr<Core::Device>& enclosure) {
  if (enclosure.Get() == nullptr) return Common::string("Storage Enclosure");
  Core::Device& device = *enclosure.Get();
  if (!device.HasAttribute("ATTR_NAME_PRODUCT_ID")) return Common::string("Storage Enclosure");
  const char* row = Lookup(kEnclosureMarketingNames, device.GetValueString("ATTR_NAME_PRODUCT_ID"));
  // Exact id first, family second, so a listed model keeps its own name. "VT BAYMOD 2600  " is
  // found at once; "VT BAYMOD 2800  " has no row, folds to "VT BAYMOD FAMILY" and is named "BAYMOD
  // Disk Enclosure".
  if (row == nullptr) row = Lookup(kEnclosureMarketingNames, GetEnclosureProductInfo(enclosure));
  return Common::string(row != nullptr ? row : "Storage Enclosure");
}

// Gives the id under which an enclosure is grouped. What a board's id becomes depends on the
// controller above it, other ids go through kProductFamilies, and an id that neither case changes
// comes back as it was. A null device or one without a product id gives the empty text.
Common::string GetEnclosureProductInfo(const Common::shared_ptr<Core::Device>& device) {
  // One lock shared by all callers, created on the first call and held until return, the walk up
  // the tree included.
  static Common::Synchronization::ProcessMutex mutex;
  Common::Synchronization::ScopedMutexLock<Common::Synchronization::ProcessMutex> lock(mutex);
  if (device.Get() == nullptr || !device->HasAttribute("ATTR_NAME_PRODUCT_ID")) return Common::string();
  Common::string id = device->GetValueString("ATTR_NAME_PRODUCT_ID");
  const bool internal = StartsWith(id, kInternalBoardPrefix);
  if (internal || StartsWith(id, kExternalBoardPrefix)) {
    // The nearest device, the board itself included, that names a controller.
    Common::shared_ptr<Core::Device> controlling = device;
    // At the top of the tree the walk stops on the last device rather than on null, so the tests
    // below can dereference it.
    while (!controlling->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
      Common::shared_ptr<Core::Device> parent = controlling->GetParent();
      if (parent.Get() == nullptr) break;
      controlling = parent;
    }
    // Boards fold only under a controller of this firmware family other than the TALLIS_SAS one;
    // elsewhere they keep their raw id. If the walk found no controller name, the second test
    // passes and the private attribute alone decides.
    if (controlling->HasPrivateAttributeValue("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                              "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK") &&
        !controlling->HasAttributeValue("ATTR_NAME_CONTROLLER_NAME",
                                        "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS")) {
      id = internal ? kInternalBoardFamilyId : kExternalBoardFamilyId;
    }
    return id;
  }
  for (const ProductFamilyRow& row : kProductFamilies) {
    if (id == row.productId) return Common::string(row.familyId);
  }
  // An id outside the families, such as "VT MODBOX 4U    ", stands for itself.
  return id;
}
