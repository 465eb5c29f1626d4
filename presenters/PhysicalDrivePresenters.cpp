/*
 * Works out what the GUI shows for a physical drive: label, icons, overlays, link rates, size,
 * enclosure and status messages. NameDrive gathers the drive's attributes into a Naming and Label
 * turns that into text; the constructor and LabelOf both go through these two, so a label asked
 * for alone is made by the same rules as the presenter's. Labels and enclosure ids are kept in the
 * current pass memo, when there is one. Status messages come from static rule tables, filled from
 * the row arrays on first use. Drives of the other family get a simpler presenter with fewer rules
 * and a label that ends in the serial number.
 */
#include "presenters/PhysicalDrivePresenters.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DisplayNames.h"
#include "core/PassMemo.h"
#include "presenters/ArrayPresenters.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

// A severity of 0 stands for the drive's erase severity.
constexpr int32_t kEraseSeverity = 0;

// The four erase rows share one message and code, and their severity is filled in by AddRows.
// Status and erase status are separate attributes, so one drive can match rows of both.
const StatusRuleRow kDriveRules[] = {
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", "STR_MSG_PDRIVE_ERASING", kEraseSeverity,
     327},
    {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED", "STR_MSG_PDRIVE_ERASING", kEraseSeverity,
     327},
    // An erase that ended otherwise leaves the drive offline as a running one does.
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_FAILED", "STR_MSG_PDRIVE_ERASING", kEraseSeverity, 327},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_ABORTED", "STR_MSG_PDRIVE_ERASING", kEraseSeverity, 327},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", "STR_MSG_PDRIVE_FAILED", 3, 274},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA", "STR_MSG_PDRIVE_FAILED_DUE_TO_PSA", 3, 282},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", "STR_MSG_PREDICITIVE_FAILURE", 2, 341},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING", "STR_MSG_REBUILDING", 2, 342},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SIZE_NOT_VALID", "STR_MSG_SIZE_NOT_VALID", 2, 352},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_SATA_DRIVE_NOT_SUPPORTED",
     "STR_MSG_SATA_DRIVE_NOT_SUPPORTED", 3, 348},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_SINGLE_PORTED_DRIVE_NOT_SUPPORTED",
     "STR_MSG_SINGLE_PORTED_DRIVE_NOT_SUPPORTED", 3, 348},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED",
     "STR_MSG_SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED", 3, 348},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_UNRECOGNIZED_DRIVE",
     "STR_MSG_UNRECOGNIZED_DRIVE_NOT_SUPPORTED", 3, 348},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE",
     "STR_MSG_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE_NOT_SUPPORTED", 3, 348},
    {"ATTR_NAME_KELPIE_SUPPORT", "ATTR_VALUE_KELPIE_SUPPORT_UNKNOWN", "STR_MSG_UNKNOWN_DRIVE_NOT_SUPPORTED",
     3, 348},
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE",
     "STR_PDRIVE_MULTIDOMAIN_PATH_FAILURE", 2, 799},
    {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER", "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE",
     "STR_MSG_UNSUPPORTED_CONFIG_MEMBER", 2, 730},
};

// Shared by both presenters.
const StatusRuleRow kWearRules[] = {
    {"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE",
     "STR_MSG_PDRIVE_SMART_TRIP", 2, 276},
    {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE",
     "STR_MSG_PDRIVE_56DAY_WARNING", 1, 277},
    {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT",
     "STR_MSG_PDRIVE_5PERCENT_LIFE_REMAINING", 1, 278},
    {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT",
     "STR_MSG_PDRIVE_2PERCENT_LIFE_REMAINING", 1, 279},
    {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE", "STR_MSG_MARROW_WEAR_GAUGE_LOG_FULL", 2,
     280},
};

// Added only to the tables of drives that have the carrier attribute. Both outcomes raise the same
// message and code.
const StatusRuleRow kCarrierRules[] = {
    {"ATTR_NAME_CARRIER_AUTHENTICATION_STATUS", "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION",
     "STR_MSG_DRIVE_AUTHENTICATION_FAILED", 2, 281},
    {"ATTR_NAME_CARRIER_AUTHENTICATION_STATUS", "ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL",
     "STR_MSG_DRIVE_AUTHENTICATION_FAILED", 2, 281},
};

// Takes the place of kDriveRules for the other family. No row here has severity 0, so the erase
// severity passed along with these rows has no effect.
const StatusRuleRow kOtherFamilyRules[] = {
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", "STR_MSG_PDRIVE_FAILED", 3, 274},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", "STR_MSG_PREDICITIVE_FAILURE", 2, 341},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING", "STR_MSG_REBUILDING", 2, 342},
};

// The array's length is deduced, so a row can be added to an array without changing a count
// elsewhere. Only severity 0 is replaced: with kSeverityInfo passed in, an erase row becomes
// kSeverityInfo while a row of severity 3 stays 3.
template <std::size_t N>
void AddRows(StatusRuleTable& table, const StatusRuleRow (&rows)[N], int32_t eraseSeverity) {
  for (const StatusRuleRow& row : rows) {
    AddStatusRule(table, row.attribute, row.value, row.messageId,
                  row.severity == kEraseSeverity ? eraseSeverity : row.severity, row.code);
  }
}

constexpr char kTypePhysicalDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kErasing[] = "ATTR_VALUE_ERASE_STATUS_ERASING";
constexpr char kQueuedForErase[] = "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE";

// The first device of the named association, or null.
Common::shared_ptr<Core::Device> FirstAssociated(Core::Device& device, const char* name,
                                                 std::size_t index = 0) {
  // The index counts from 0 in the association's order, so index 1 asks for the second device. A
  // missing association, or one with too few devices, gives a null pointer, which callers have to
  // test for.
  if (!device.HasAssociation(name)) return Common::shared_ptr<Core::Device>();
  Common::shared_ptr<Core::DeviceAssociation> association = device.GetAssociation(name);
  if (association.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  std::size_t n = 0;
  for (Core::DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd();
       ++it, ++n) {
    if (n == index) return *it;
  }
  return Common::shared_ptr<Core::Device>();
}

// A drive's label as worked out once for a reply: the member drives of an
// array are named again for each of its logical drives.
struct KeptLabel : Core::PassMemo::Entry {
  // The mapper the label was made with. LabelOf compares it before using the label, since another
  // mapper may give other texts for the same drive. It is only compared, never followed.
  const KORVCOMMON::StringMapper* mapper = nullptr;
  Common::string label;
};
// Only the address matters: it is the key, next to the device, under which the label is stored and
// found. It has to stay a different object from kKeptEnclosureIdTag, so that the two kinds of
// entry are not mixed up.
const char kKeptLabelTag = 0;

void KeepLabel(const CDevicePresenter::DevicePtr& device, const CDevicePresenter::MapperPtr& mapper,
               const Common::string& label) {
  // Without a current memo nothing is kept, and each LabelOf call works the label out again.
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo == nullptr) return;
  auto made = std::make_unique<KeptLabel>();
  made->mapper = mapper.Get();
  made->label = label;
  memo->Store(device.Get(), &kKeptLabelTag, std::move(made));
}

// The unique id of the nearest storage enclosure above the device, or the
// empty text; kept per parent for a reply, as the drives of one parent share
// it.
struct KeptEnclosureId : Core::PassMemo::Entry {
  Common::string id;
};
const char kKeptEnclosureIdTag = 0;

Common::string EnclosureIdAbove(Core::Device& drive) {
  Common::shared_ptr<Core::Device> ancestor = drive.GetParent();
  // A drive without a parent has no key to store under, so it leaves before the memo is used.
  if (ancestor.Get() == nullptr) return Common::string();
  Core::PassMemo* memo = Core::PassMemo::Current();
  // Taken before the walk, because the loop moves ancestor upwards and the Store at the end still
  // needs the drive's own parent as the key.
  const void* parent = ancestor.Get();
  if (memo != nullptr) {
    if (KeptEnclosureId* kept = memo->FindFresh<KeptEnclosureId>(parent, &kKeptEnclosureIdTag))
      return kept->id;
  }
  Common::string id;
  // Starts at the parent, not the drive, and stops at the first enclosure, so with nested
  // enclosures the innermost one wins.
  for (; ancestor.Get() != nullptr; ancestor = ancestor->GetParent()) {
    if (AttributeIs(*ancestor.Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")) {
      id = ancestor->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
      break;
    }
  }
  // An empty id is stored too, so a parent with no enclosure above it is not searched again for
  // its other drives.
  if (memo != nullptr) {
    auto made = std::make_unique<KeptEnclosureId>();
    made->id = id;
    memo->Store(parent, &kKeptEnclosureIdTag, std::move(made));
  }
  return id;
}

}  // namespace

// What NameDrive finds out about one drive, for Label and the constructor to use. The initial
// values are those of a drive that is neither spare nor unassigned and is not being erased.
struct CPhysicalDrivePresenter::Naming {
  Common::string interfaceValue;
  Common::string status;
  bool spare = false;
  bool activeSpare = false;
  bool unassigned = false;
  Common::string eraseState;
  bool erasing = false;
  bool queued = false;
  const char* nameKey = "STR_PDRIVE_NAME";
  // Read by Label only for an erasing or queued drive, and NameDrive replaces this default in each
  // of those cases.
  const char* eraseKey = "STR_PDRIVE_NAME";
  Common::string location;
  Common::string erasePercent;
  Common::string interfaceText;       // with the port count of a SAS drive
  Common::string shortInterfaceText;  // without it
  int32_t phyCount = 0;
  // Shown when the drive states no block count.
  Common::string size = "???";
};

// Discovery always sets interface, role and status; a drive without them
// reads them as empty texts.
void CPhysicalDrivePresenter::NameDrive(Core::Device& drive, const MapperPtr& mapper, Naming& naming) {
  // Expects a newly made Naming: the text keys, the erase percentage and the size are assigned
  // only in some cases and otherwise keep their initial values.
  naming.interfaceValue = AttributeText(drive, "ATTR_NAME_INTERFACE");
  const Common::string role = AttributeText(drive, "ATTR_NAME_DRIVE_TYPE");
  naming.status = AttributeText(drive, "ATTR_NAME_STATUS");
  naming.spare = role == "ATTR_VALUE_DRIVE_TYPE_SPARE";
  // An active spare is a spare as well, so activeSpare has to be tested before spare, or inside
  // its branch as the icon code does.
  naming.activeSpare =
      naming.spare && AttributeIs(drive, "ATTR_NAME_IS_ACTIVE_SPARE", "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE");
  naming.unassigned = role == "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
  const Core::AttributeValue* erase = drive.FindValue("ATTR_NAME_ERASE_STATUS");
  // The drive's status stands in when there is no erase status. Erasing and queued compare this
  // one text with two different values, so at most one of them is true.
  naming.eraseState = erase != nullptr ? erase->ToString() : naming.status;
  naming.erasing = naming.eraseState == kErasing;
  naming.queued = naming.eraseState == kQueuedForErase;
  const bool queued = naming.queued;
  const bool erasing = naming.erasing;
  if (naming.activeSpare) {
    naming.nameKey = "STR_PDRIVE_NAME_ACTIVE_SPARE";
    if (queued) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_QUEUED_ACTIVE_SPARE";
    if (erasing) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_ACTIVE_SPARE";
  } else if (naming.spare) {
    naming.nameKey = "STR_PDRIVE_NAME_SPARE";
    if (queued) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_QUEUED_SPARE";
    if (erasing) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_SPARE";
    // A spare counts as shared when its first two associated devices have different unique ids: A
    // and B make it shared, while A alone, or A listed twice, does not. Only nameKey changes, so
    // an erasing or queued shared spare has the same erase text as any other spare.
    const Common::shared_ptr<Core::Device> first = FirstAssociated(drive, "ASSOCIATION_SPARE_DRIVE", 0);
    const Common::shared_ptr<Core::Device> second = FirstAssociated(drive, "ASSOCIATION_SPARE_DRIVE", 1);
    if (first.Get() != nullptr && second.Get() != nullptr &&
        first->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID) !=
            second->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) {
      naming.nameKey = "STR_PDRIVE_NAME_SHARED_SPARE";
    }
  } else if (naming.unassigned) {
    naming.nameKey = "STR_PDRIVE_NAME_UNASSIGNED";
    if (queued) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_QUEUED_UNASSIGNED";
    if (erasing) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_UNASSIGNED";
  } else {
    if (queued) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE_QUEUED";
    if (erasing) naming.eraseKey = "STR_PDRIVE_STATUS_ERASE";
  }

  naming.location = LocationText(drive, mapper);
  // For a queued drive the percentage stays empty, although Label passes it to the erase text in
  // both cases.
  if (erasing) {
    naming.erasePercent = FormatAttributeValueText("ATTR_NAME_ERASE_PERCENT_COMPLETE",
                                                   AttributeText(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"),
                                                   kTypePhysicalDrive, mapper);
  }
  naming.interfaceText = FormatAttributeValueText("ATTR_NAME_INTERFACE", naming.interfaceValue, mapper);
  // Copied before the port words are put in front, as the short label leaves them out.
  naming.shortInterfaceText = naming.interfaceText;
  const Core::AttributeValue* phyCount = drive.FindValue("ATTR_NAME_PHY_COUNT");
  // A missing count reads as 0, which skips the port words here and the link rates in the
  // constructor.
  naming.phyCount = phyCount != nullptr ? Common::ParseInt32(phyCount->ToString()) : 0;
  if (naming.phyCount > 0 && (naming.interfaceValue == "ATTR_VALUE_INTERFACE_SAS" ||
                              naming.interfaceValue == "ATTR_VALUE_INTERFACE_SAS_SSD")) {
    // A SAS drive with 2 phys gets the dual port text, a space and then the interface text. With 4
    // phys, or on an interface other than the two tested above, the text stays as it was.
    if (naming.phyCount == 2) {
      naming.interfaceText = MapString(mapper, "STR_PDRIVE_DUAL_PORT") + " " + naming.interfaceText;
    }
    if (naming.phyCount == 1) {
      naming.interfaceText = MapString(mapper, "STR_PDRIVE_SINGLE_PORT") + " " + naming.interfaceText;
    }
  }
  if (const Core::AttributeValue* blocks = drive.FindValue("ATTR_NAME_TOTAL_BLOCKS")) {
    naming.size =
        FormatAttributeValueText("ATTR_NAME_TOTAL_BLOCKS", blocks->ToString(), kTypePhysicalDrive, mapper);
  }
}

Common::string CPhysicalDrivePresenter::LabelOf(const DevicePtr& device, const MapperPtr& mapper) {
  // The device must not be null, as it is dereferenced when no label is kept. A label kept for
  // another mapper is passed over, and a new one is worked out and stored. The constructor stores
  // its label too, so a presenter made earlier in the pass can spare the work here.
  Core::PassMemo* memo = Core::PassMemo::Current();
  KeptLabel* kept = memo != nullptr ? memo->FindFresh<KeptLabel>(device.Get(), &kKeptLabelTag) : nullptr;
  if (kept != nullptr && kept->mapper == mapper.Get()) return kept->label;
  Naming naming;
  NameDrive(*device.Get(), mapper, naming);
  const Common::string label = Label(naming, mapper);
  KeepLabel(device, mapper, label);
  return label;
}

Common::string CPhysicalDrivePresenter::Label(const Naming& naming, const MapperPtr& mapper) {
  // The erase texts take the percentage as a fourth argument; the first three are the same and in
  // the same order for both kinds of text.
  if (naming.erasing || naming.queued) {
    return MapWithArguments(mapper, naming.eraseKey, naming.size, naming.interfaceText, naming.location,
                            naming.erasePercent);
  }
  return MapWithArguments(mapper, naming.nameKey, naming.size, naming.interfaceText, naming.location);
}

CPhysicalDrivePresenter::CPhysicalDrivePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper, PreparedDefaults()) {
  Core::Device& drive = GetDevice();
  SetStatus();

  // Uses NameDrive directly instead of LabelOf, because the icons, link rates and other properties
  // below need the remaining fields as well as the label.
  Naming naming;
  NameDrive(drive, mapper, naming);
  const Common::string& status = naming.status;
  // The icons' names, made in place: "images/", the interface, the role and
  // the activity (35 bytes at most with what follows), then the size and the
  // extension.
  char stem[64] = "images/";
  // The length of "images/", so the first piece lands right behind it. The add function does not
  // check for room and writes no terminator: the pieces have to fit into the 64 bytes, and
  // stemSize must go along whenever a string is made from stem.
  size_t stemSize = 7;
  const auto add = [&stem, &stemSize](std::string_view piece) {
    std::memcpy(stem + stemSize, piece.data(), piece.size());
    stemSize += piece.size();
  };
  add(InterfaceIconWord(naming.interfaceValue));
  const char* extension = "png";
  if (naming.spare) {
    // The role's word becomes "aspare" for an active spare, and its icon is a gif whatever
    // activity follows.
    if (naming.activeSpare) {
      add("a");
      extension = "gif";
    }
    add("spare");
  } else if (naming.unassigned) {
    add("udrive");
  } else {
    add("drive");
  }
  if (status == "ATTR_VALUE_STATUS_REBUILDING") {
    add("rbld");
    extension = "gif";
  } else if (status == "ATTR_VALUE_STATUS_TRANSIENT_DATA_DRIVE") {
    SetProperty(kGuiOverlayIconSmall, "images/transient12.png");
    SetProperty(kGuiOverlayIconLarge, "images/transient36.png");
  }
  // The activity follows the role in the name: an erasing unassigned drive that is not rebuilding
  // ends in "udriveerase60.gif" and "udriveerase20.gif". The extension is never set back to png
  // once it is gif.
  if (naming.erasing) {
    add("erase");
    extension = "gif";
  } else if (naming.queued) {
    // These are the same keys as for the transient overlay above. As they are set later, a drive
    // in both states shows the queued overlay, and likewise the pause overlay below.
    SetProperty(kGuiOverlayIconSmall, "images/queued12.png");
    SetProperty(kGuiOverlayIconLarge, "images/queued36.png");
  } else if (naming.eraseState == "ATTR_VALUE_ERASE_STATUS_COMPLETED") {
    SetProperty(kGuiOverlayIconSmall, "images/pause12.png");
    SetProperty(kGuiOverlayIconLarge, "images/pause36.png");
  }
  // Marks the end of the part both icons share. After the large name is made, stemSize returns
  // here and the small size is written over the large one, so "drive60.png" turns into
  // "drive20.png".
  const size_t roleEnd = stemSize;
  add("60.");
  add(extension);
  SetProperty(kGuiIconLarge, Common::string(stem, stemSize));
  stemSize = roleEnd;
  add("20.");
  add(extension);
  SetProperty(kGuiIconSmall, Common::string(stem, stemSize));

  const int32_t phyCount = naming.phyCount;
  if (phyCount > 0) {
    SetProperty(kGuiPhyCount, Common::ToString(phyCount));
    if (drive.ChildrenBegin() != drive.ChildrenEnd()) {
      // Indexed by phy number, so the order of the children does not matter. Phys with a number
      // other than 0 or 1 are passed over, and a phy that is not found leaves its entry empty.
      Common::string rates[2];
      for (Core::DeviceList::iterator it = drive.ChildrenBegin(); it != drive.ChildrenEnd(); ++it) {
        Core::Device& phy = *it->Get();
        if (!AttributeIs(phy, "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHY")) continue;
        // The negotiated rate is used only from a phy whose status is OK; any other phy shows the
        // text for a device that is not attached.
        const Common::string rate = AttributeIs(phy, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")
                                        ? AttributeText(phy, "ATTR_NAME_NEGOTIATED_LINK_RATE")
                                        : Common::string("ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED");
        const Common::string number = AttributeText(phy, "ATTR_NAME_PHY_NUMBER");
        if (number == "0") rates[0] = rate;
        if (number == "1") rates[1] = rate;
      }
      // One phy shows the rate of phy 0 alone, and two show both in the order 0, 1. For a higher
      // count no link rate is set, though the phy count itself is.
      if (phyCount == 1) SetProperty(kGuiNegotiatedLinkRate, MapString(rates[0]));
      if (phyCount == 2) {
        SetProperty(kGuiNegotiatedLinkRate,
                    MapWithArguments("STR_TRANSFER_RATE_2_PHYS", MapString(rates[0]), MapString(rates[1])));
      }
    }
  }

  const Common::string label = Label(naming, mapper);
  KeepLabel(device, mapper, label);
  SetProperty(kGuiLabel, label);
  // Made of the same texts as the label unless the drive is erasing or the
  // label names its ports.
  SetProperty(
      kGuiLabelShort,
      !naming.erasing && !naming.queued && naming.shortInterfaceText == naming.interfaceText
          ? label
          : MapWithArguments(naming.nameKey, naming.size, naming.shortInterfaceText, naming.location));

  SetProperty(kGuiDriveLocation, naming.location);
  // Set to empty first, so the property is there for every drive. Only a failed drive whose active
  // spare is found gets an id.
  SetProperty(kGuiMappedSpareDrive, Common::string());
  if (status == "ATTR_VALUE_STATUS_FAILED") {
    const Common::shared_ptr<Core::Device> replacement = FirstAssociated(drive, "ASSOCIATION_ACTIVE_SPARE");
    if (replacement.Get() != nullptr) {
      SetProperty(kGuiMappedSpareDrive, replacement->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
    }
  }
  SetProperty(kGuiMarketingSize, naming.size);
  SetProperty(kGuiDriveInterface, naming.interfaceText);
  SetProperty(kGuiStorageEnclosure, EnclosureIdAbove(drive));
}

const GuiPropertyMap& CPhysicalDrivePresenter::PreparedDefaults() {
  // The keys that every drive's presenter sets.
  static const GuiPropertyMap* const kPrepared =
      new GuiPropertyMap(DefaultsWith({kGuiDriveLocation, kGuiMappedSpareDrive, kGuiMarketingSize,
                                       kGuiDriveInterface, kGuiStorageEnclosure}));
  return *kPrepared;
}

void CPhysicalDrivePresenter::SetStatus() {
  // The rows depend on the drive (erase severity, carrier rows): one table
  // per combination, each filled on first use and then only read.
  Core::Device& drive = GetDevice();
  // An assigned drive with a carrier attribute, for example, uses tables[0][1]: its erase rows
  // have warning severity and the carrier rows are included. An unassigned drive without one uses
  // tables[1][0], with info severity and no carrier rows.
  const bool unassigned = AttributeIs(drive, "ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  const bool carrier = drive.HasAttribute("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS");
  static StatusRuleTable* tables[2][2] = {};
  // A reference to the slot, not a copy of the pointer: the assignment below has to reach the
  // static array, or a new table would be built for each drive.
  StatusRuleTable*& table = tables[unassigned ? 1 : 0][carrier ? 1 : 0];
  if (table == nullptr) {
    const int32_t eraseSeverity = unassigned ? kSeverityInfo : kSeverityWarning;
    table = new StatusRuleTable();
    AddRows(*table, kDriveRules, eraseSeverity);
    // No wear row has severity 0, so the erase severity changes nothing here and the rows come out
    // alike in all the tables.
    AddRows(*table, kWearRules, eraseSeverity);
    if (carrier) AddRows(*table, kCarrierRules, eraseSeverity);
  }
  ApplyStatusRules(drive, *table);
}

CNonTessarPhysicalDrivePresenter::CNonTessarPhysicalDrivePresenter(const DevicePtr& device,
                                                                   const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& drive = GetDevice();
  SetStatus();
  const Common::string interfaceValue = AttributeText(drive, "ATTR_NAME_INTERFACE");
  // For interfaces other than the two SSD kinds, the attribute's value serves directly as the key
  // of its text. The SSD kinds have a text key of their own and a different name pattern.
  Common::string interfaceKey = interfaceValue;
  const char* nameKey = "STR_NON_TESSAR_PDRIVE_NAME";
  if (interfaceValue == "ATTR_VALUE_INTERFACE_SAS_SSD") {
    interfaceKey = "STR_SAS_SSD";
    nameKey = "STR_NON_TESSAR_SSD_NAME";
  } else if (interfaceValue == "ATTR_VALUE_INTERFACE_SATA_SSD") {
    interfaceKey = "STR_SATA_SSD";
    nameKey = "STR_NON_TESSAR_SSD_NAME";
  }
  // The icon depends on the interface alone: this family has no spare, rebuild or erase variants
  // and no overlays.
  const Common::string stem = Common::string("images/") + InterfaceIconWord(interfaceValue) + "drive";
  SetProperty(kGuiIconLarge, stem + "60.png");
  SetProperty(kGuiIconSmall, stem + "20.png");
  Common::string size = "???";
  if (drive.HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) {
    size = FormatAttributeValue("ATTR_NAME_TOTAL_BLOCKS", drive.GetValueString("ATTR_NAME_TOTAL_BLOCKS"),
                                kTypePhysicalDrive, GetMapper());
  }
  SetProperty(kGuiMarketingSize, size);
  Common::string serial = AttributeText(drive, "ATTR_NAME_SERIAL_NUMBER");
  // Covers a missing serial number as well as an empty one, so the label's last argument is never
  // left blank by the drive.
  if (serial.IsEmpty()) serial = MapString("STR_UNKNOWN");
  SetProperty(kGuiLabel, MapWithArguments(nameKey, size, MapString(interfaceKey), serial));
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

void CNonTessarPhysicalDrivePresenter::SetStatus() {
  // One table serves all drives of this family, as no row depends on the drive. It is filled by
  // the first presenter and only read after that.
  static StatusRuleTable* table = nullptr;
  if (table == nullptr) {
    table = new StatusRuleTable();
    AddRows(*table, kOtherFamilyRules, kSeverityWarning);
    AddRows(*table, kWearRules, kSeverityWarning);
  }
  ApplyStatusRules(GetDevice(), *table);
}

}  // namespace ZAVOWEBCORE
