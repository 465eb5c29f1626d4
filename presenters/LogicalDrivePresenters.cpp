/*
 * Works out the label, icons, overlays, status messages and group listings of a logical drive, and
 * the icons and size of a disk extent. The logical drive's constructor applies the status rules
 * first, then derives its texts from the drive's status, type and layout, and looks up to the
 * array and its owner for the boot mark and the preferred path. Parity and mirror groups below the
 * drive are listed through the physical drives' own labels. The status rule tables are static and
 * shared by all logical drives, one for each combination of conditions that decides which rows
 * apply.
 */
#include "presenters/LogicalDrivePresenters.h"

#include <cstdint>

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceLookup.h"
#include "core/EngineOptions.h"
#include "presenters/PhysicalDrivePresenters.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kStatus[] = "ATTR_NAME_STATUS";
constexpr char kDriveType[] = "ATTR_NAME_LOGICAL_DRIVE_TYPE";
constexpr char kCacheDrive[] = "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE";
constexpr char kDeleteOperation[] = "OPERATION_WRITE_DELETE_LOGICAL_DRIVE";

// Used when the drive's status itself names the parity work; both rows are warnings, whereas the
// background rows below are infos.
const StatusRuleRow kOfflineParityRules[] = {
    {kStatus, "ATTR_VALUE_STATUS_RPI_IN_PROGRESS", "STR_MSG_LD_PARITY_RPI", 2, 807},
    {kStatus, "ATTR_VALUE_STATUS_RPI_QUEUED", "STR_MSG_LD_PARITY_RPI_QUEUED", 2, 810},
};

// Both values show the same message and differ only in the code that travels with it.
const StatusRuleRow kBackgroundParityRules[] = {
    {"ATTR_NAME_PARITY_INITIALIZATION_STATUS", "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS",
     "STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE", 1, 785},
    {"ATTR_NAME_PARITY_INITIALIZATION_STATUS", "ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED",
     "STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE", 1, 786},
};

// These rows go into every table. Rows on different attributes can fire together: a failed drive
// that also has a failed path gets two messages and ends at severity 3, the higher of the two.
const StatusRuleRow kAlwaysRules[] = {
    {kStatus, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED", "STR_MSG_DRIVE_IMPROPERLY_CONNECTED", 2, 300},
    // An erase queued or running as asked, or done, takes the drive out of
    // use without anything having failed: an info, as for a drive erased.
    {kStatus, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", "STR_MSG_LDRIVE_ERASING", 1, 326},
    {"ATTR_NAME_ERASE_STATUS", "ATTR_VALUE_ERASE_STATUS_COMPLETED", "STR_MSG_LDRIVE_ERASING", 1, 326},
    // An erase that ended otherwise leaves the drive offline half erased.
    {kStatus, "ATTR_VALUE_STATUS_ERASE_FAILED", "STR_MSG_LDRIVE_ERASING", 3, 326},
    {kStatus, "ATTR_VALUE_STATUS_ERASE_ABORTED", "STR_MSG_LDRIVE_ERASING", 3, 326},
    {kStatus, "ATTR_VALUE_STATUS_EXPANDING", "STR_MSG_LDRIVE_EXPANDING", 1, 777},
    {kStatus, "ATTR_VALUE_STATUS_FAILED", "STR_MSG_LDRIVE_FAILED", 3, 271},
    {kStatus, "ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED", "STR_MSG_HARDWARE_HAS_OVERHEATED", 2, 338},
    {kStatus, "ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING", "STR_MSG_HARDWARE_IS_OVERHEATING", 2, 339},
    {kStatus, "ATTR_VALUE_STATUS_INTERIM_RECOVERY", "STR_MSG_LDRIVE_INTERIM_RECOVERY", 2, 272},
    {kStatus, "ATTR_VALUE_STATUS_NOT_CONFIGURED", "STR_MSG_DEVICE_NOT_CONFIGURED", 1, 340},
    {kStatus, "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE", "STR_MSG_NOT_AVAILABLE", 1, 779},
    {kStatus, "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", "STR_MSG_QUEUED_FOR_EXPANSION", 1, 775},
    {kStatus, "ATTR_VALUE_STATUS_READY_FOR_RECOVERY", "STR_MSG_LDRIVE_READY_FOR_RECOVERY", 2, 776},
    {kStatus, "ATTR_VALUE_STATUS_RECOVERING", "STR_MSG_LDRIVE_RECOVERING", 2, 778},
    {kStatus, "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED", "STR_MSG_WRONG_DRIVE_REPLACED", 2, 273},
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE",
     "STR_LDRIVE_MULTIDOMAIN_PATH_FAILURE", 2, 799},
};

// Added only to the tables of drives that are not cache drives.
const StatusRuleRow kHiddenRule = {"ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE",
                                   "STR_MSG_LDRIVE_IS_HIDDEN_FROM_OS", 1, 806};
// The attribute match alone would fire for every primary LUN. The row is therefore added only to
// the table chosen when IsCacheDeleteLocked holds.
const StatusRuleRow kCachedNotLastRule = {"ATTR_NAME_CACHING_ASSOCIATION",
                                          "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN",
                                          "STR_MSG_CACHED_LDRIVE_NOT_LAST", 1, 812};
// This matches any cache drive, so the real condition lies in the choice of table: the row is
// present only where the drive offers no delete operation.
const StatusRuleRow kCacheNotLastRule = {kDriveType, kCacheDrive, "STR_MSG_VIREO_NOT_LAST", 1, 811};

// Status -> label key; the first row that matches wins.
const char* const kStatusLabelKeys[][2] = {
    {"ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED", "STR_LDRIVE_STATUS_HARDWARE_IS_OVERHEATING"},
    {"ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING", "STR_LDRIVE_STATUS_HARDWARE_IS_OVERHEATING"},
    {"ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED", "STR_LDRIVE_STATUS_DRIVE_IMPROPERLY_CONNECTED"},
    {"ATTR_VALUE_STATUS_FAILED", "STR_LDRIVE_STATUS_FAILED"},
    {"ATTR_VALUE_STATUS_INTERIM_RECOVERY", "STR_LDRIVE_STATUS_INTERIM_RECOVERY"},
    {"ATTR_VALUE_STATUS_NOT_CONFIGURED", "STR_LDRIVE_STATUS_NOT_CONFIGURED"},
    {"ATTR_VALUE_STATUS_NOT_YET_AVAILABLE", "STR_LDRIVE_STATUS_NOT_AVAILABLE"},
    {"ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", "STR_LDRIVE_STATUS_QUEUED_FOR_EXPANSION"},
    {"ATTR_VALUE_STATUS_READY_FOR_RECOVERY", "STR_LDRIVE_STATUS_READY_FOR_RECOVERY"},
    {"ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED", "STR_LDRIVE_STATUS_WRONG_DRIVE_REPLACED"},
};

// The attributes of a drive's layout, each with the private twin
// "ATTR_NAME_ORIGINAL_..." that the read keeps while the drive waits for its
// transformation.
const char* const kLayoutAttributes[] = {"ATTR_NAME_RAID", "ATTR_NAME_PARITY_GROUP_COUNT",
                                         "ATTR_NAME_STRIPE_SIZE", "ATTR_NAME_USEABLE_BLOCKS",
                                         "ATTR_NAME_BLOCKS_PER_DRIVE"};

bool IsCacheDrive(Core::Device& drive) { return AttributeIs(drive, kDriveType, kCacheDrive); }

// The cache array holds back the deletion of this drive.
bool DeletionHeldBack(Core::Device& drive) {
  // A drive that offers deletion is not held back, and one that does not even list it as
  // unavailable gives no reason to read. Past this point the entry's reason decides: any reason
  // other than the one below yields false.
  if (drive.HasOperation(kDeleteOperation) || !drive.HasUnavailableOperation(kDeleteOperation)) return false;
  Common::shared_ptr<Core::AttributeSource> entry = drive.GetUnavailableOperation(kDeleteOperation);
  return entry.Get() != nullptr &&
         entry->HasAttributeValue(
             "ATTR_NAME_UNAVAILABLE_REASON",
             "ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY");
}

bool IsPrimaryLun(Core::Device& drive) {
  return AttributeIs(drive, "ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN");
}

}  // namespace

// Both conditions are needed: a primary LUN whose deletion is offered, or is unavailable for
// another reason, is not locked. SetStatus uses this to choose the table of a drive that is not a
// cache drive.
bool IsCacheDeleteLocked(Core::Device& drive) { return IsPrimaryLun(drive) && DeletionHeldBack(drive); }

// The order of the steps matters because later ones replace earlier ones. The plain icons go in
// first and give way to the animated ones while work runs. The overlay is collected in two local
// texts and written once near the end, so a lock chosen early can still be replaced by a queued or
// recovery mark.
CLogicalDrivePresenter::CLogicalDrivePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& drive = GetDevice();
  SetStatus();

  SetProperty(kGuiIconLarge, "images/logdrive60.png");
  SetProperty(kGuiIconSmall, "images/logdrive20.png");
  Common::string overlaySmall;
  Common::string overlayLarge;

  // Boot overlay: only in offline mode, for a drive of an array of a
  // controller (a drive of a storage system gets none).
  const Common::shared_ptr<Core::Device> array = drive.GetParent();
  // The owner is the array's parent; it stays null when the drive has no parent, and the uses
  // below test for that.
  const Common::shared_ptr<Core::Device> owner =
      array.Get() != nullptr ? array->GetParent() : Common::shared_ptr<Core::Device>();
  if (Core::IsOptionSet(Core::kOptionOffline) && array.Get() != nullptr && owner.Get() != nullptr &&
      AttributeIs(*array.Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY") &&
      AttributeIs(*owner.Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER") &&
      drive.HasAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")) {
    // The drive is a boot volume when its identifier equals the controller's primary or secondary
    // one. Each attribute is tested for presence first, so a missing one never takes part in the
    // comparison.
    const Common::string id = drive.GetValueString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    Core::Device& controller = *owner.Get();
    const bool boot = (controller.HasAttribute("ATTR_NAME_BOOT_VOLUME_PRIMARY") &&
                       controller.GetValueString("ATTR_NAME_BOOT_VOLUME_PRIMARY") == id) ||
                      (controller.HasAttribute("ATTR_NAME_BOOT_VOLUME_SECONDARY") &&
                       controller.GetValueString("ATTR_NAME_BOOT_VOLUME_SECONDARY") == id);
    if (boot) {
      // The boot mark has keys of its own, so it can appear together with the lock, queued or
      // recovery overlay chosen further down.
      SetProperty(kGuiOverlayTlIconSmall, "images/boot12.png");
      SetProperty(kGuiOverlayTlIconLarge, "images/boot36.png");
    }
  }

  // Attributes every logical drive carries read as empty texts when missing.
  const Common::string status = AttributeText(drive, kStatus);
  // A drive waiting for its transformation is configured with its new layout
  // already, which the planners read, while its data still lie in the one it
  // had: its label and properties show that one until it transforms.
  const bool waiting = status == "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION" &&
                       drive.HasPrivateAttribute("ATTR_NAME_ORIGINAL_RAID");
  // For a waiting drive the name is turned into that of its private twin: skipping the 10
  // characters of the prefix turns ATTR_NAME_RAID into ATTR_NAME_ORIGINAL_RAID. Names passed in
  // must therefore start with ATTR_NAME_. A missing twin gives the empty text and does not fall
  // back to the new layout.
  const auto layout = [&](const char* name) {
    if (!waiting) return AttributeText(drive, name);
    const Common::string original = Common::string("ATTR_NAME_ORIGINAL_") + (name + sizeof("ATTR_NAME_") - 1);
    return drive.HasPrivateAttribute(original) ? drive.GetPrivateAttribute(original).ToString()
                                               : Common::string();
  };
  // The original values are stored under the public names, so that the properties agree with the
  // label, which is built from the same function.
  if (waiting) {
    for (const char* name : kLayoutAttributes) SetProperty(name, layout(name));
  }
  const Common::string idText =
      FormatValue("ATTR_NAME_DRIVE_NUMBER", AttributeText(drive, "ATTR_NAME_DRIVE_NUMBER"));
  // Size and RAID level both go through the layout function, so that a waiting drive's label does
  // not mix its old and new layouts.
  const Common::string sizeText = FormatValue("ATTR_NAME_USEABLE_BLOCKS", layout("ATTR_NAME_USEABLE_BLOCKS"));
  const Common::string raid = layout("ATTR_NAME_RAID");
  Common::string raidText = FormatValue("ATTR_NAME_RAID", raid);
  // RAID 50 and 60 are striped over several parity groups, so the level alone does not describe
  // them and the group count is added to the text.
  if (raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60") {
    raidText =
        MapWithArguments("STR_RAID_WITH_NPG", raidText,
                         FormatValue("ATTR_NAME_PARITY_GROUP_COUNT", layout("ATTR_NAME_PARITY_GROUP_COUNT")));
  }

  // The key is chosen by the kind of drive first and may then be replaced by status. Only the last
  // branch of the label chain below uses it.
  const char* labelKey = "STR_LDRIVE_NAME";
  if (AttributeIs(drive, kDriveType, "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
      AttributeIs(drive, kDriveType, "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
    labelKey = "STR_BACKUP_LDRIVE_NAME";
  } else if (IsPrimaryLun(drive)) {
    labelKey = "STR_CACHED_LDRIVE_NAME";
    // The lock marks a cached drive that cannot be deleted yet because of the cache array.
    if (DeletionHeldBack(drive)) {
      overlaySmall = "images/lock12.png";
      overlayLarge = "images/lock36.png";
    }
  } else if (IsCacheDrive(drive) && DeletionHeldBack(drive)) {
    // A cache drive can be held back in the same way and gets the same lock, but its label does
    // not come from the key.
    overlaySmall = "images/lock12.png";
    overlayLarge = "images/lock36.png";
  }
  // A status found here overrides the key chosen by kind: a cached drive in interim recovery is
  // labelled with the recovery text, not the cached one. A status not in the table leaves the key
  // as it was.
  for (const auto& row : kStatusLabelKeys) {
    if (status == row[0]) {
      labelKey = row[1];
      break;
    }
  }

  const Common::string eraseStatus = AttributeText(drive, "ATTR_NAME_ERASE_STATUS");
  if (status == "ATTR_VALUE_STATUS_RECOVERING") {
    // Recovery, expansion and a running erase each pass a fourth argument, the percentage done, so
    // they build the label here instead of using the key. A percentage the drive does not report
    // is formatted from the empty text.
    SetProperty(kGuiLabel,
                MapWithArguments("STR_LDRIVE_STATUS_REBUILD", idText, sizeText, raidText,
                                 FormatValue("ATTR_NAME_REBUILD_PERCENT_COMPLETE",
                                             AttributeText(drive, "ATTR_NAME_REBUILD_PERCENT_COMPLETE"))));
    SetProperty(kGuiIconSmall, "images/logdriverbld20.gif");
    SetProperty(kGuiIconLarge, "images/logdriverbld60.gif");
  } else if (status == "ATTR_VALUE_STATUS_EXPANDING") {
    SetProperty(kGuiLabel,
                MapWithArguments("STR_LDRIVE_STATUS_EXPAND", idText, sizeText, raidText,
                                 FormatValue("ATTR_NAME_EXPAND_PERCENT_COMPLETE",
                                             AttributeText(drive, "ATTR_NAME_EXPAND_PERCENT_COMPLETE"))));
    SetProperty(kGuiIconSmall, "images/logdriveexpand20.gif");
    SetProperty(kGuiIconLarge, "images/logdriveexpand60.gif");
  } else if (status == "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS") {
    // Other erase states have no label text of their own: the label stays
    // empty and the plain icons stay.
    if (eraseStatus == "ATTR_VALUE_ERASE_STATUS_ERASING") {
      SetProperty(kGuiLabel,
                  MapWithArguments("STR_LDRIVE_STATUS_ERASE", idText, sizeText, raidText,
                                   FormatValue("ATTR_NAME_ERASE_PERCENT_COMPLETE",
                                               AttributeText(drive, "ATTR_NAME_ERASE_PERCENT_COMPLETE"))));
      SetProperty(kGuiIconSmall, "images/logdriveerase20.gif");
      SetProperty(kGuiIconLarge, "images/logdriveerase60.gif");
    } else if (eraseStatus == "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE") {
      // A queued erase has no progress to show, so it keeps the plain icons and gets the queued
      // overlay, which replaces a lock chosen above.
      SetProperty(kGuiLabel, MapWithArguments("STR_LDRIVE_STATUS_ERASE_QUEUED", idText, sizeText, raidText));
      overlaySmall = "images/queued12.png";
      overlayLarge = "images/queued36.png";
    }
  } else if (status == "ATTR_VALUE_STATUS_RPI_IN_PROGRESS") {
    // Without a reported percentage the label starts from 0.00, unlike the other progress labels,
    // which start from an empty text.
    const Common::string percent =
        drive.HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED")
            ? drive.GetValueString("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED")
            : Common::string("0.00");
    SetProperty(kGuiLabel, MapWithArguments(
                               "STR_LDRIVE_STATUS_PARITY_INITIALIZING", idText, sizeText, raidText,
                               FormatValue("ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED", percent)));
  } else if (IsCacheDrive(drive)) {
    // The attribute counts from zero while the label counts from one, so a stored 4 is passed on
    // as 5. The addition is unsigned because adding 1 to the largest signed value would be
    // undefined; it wraps instead.
    const int32_t primary = Common::ParseInt32(AttributeText(drive, "ATTR_NAME_PRIMARY_LUN"));
    const Common::string primaryText = FormatValue(
        "ATTR_NAME_PRIMARY_LUN", Common::ToString(static_cast<int32_t>(static_cast<uint32_t>(primary) + 1u)));
    // The label names the drive being cached, not this drive's own number. As this branch comes
    // before the keyed one, a failed cache drive keeps this label and shows its failure through
    // the status.
    SetProperty(kGuiLabel, MapWithArguments("STR_CACHE_FOR_LDRIVE_NAME", primaryText, sizeText));
  } else {
    // The remaining drives take the key chosen above, with number, size and RAID text as
    // arguments. The two overlays below replace a lock, since only one overlay pair is written.
    SetProperty(kGuiLabel, MapWithArguments(labelKey, idText, sizeText, raidText));
    if (status == "ATTR_VALUE_STATUS_INTERIM_RECOVERY") {
      overlaySmall = "images/interim12.gif";
      overlayLarge = "images/interim36.gif";
    } else if (status == "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION") {
      overlaySmall = "images/queued12.png";
      overlayLarge = "images/queued36.png";
    }
  }
  // Both sizes are always chosen together. With none chosen, the entries the base constructor made
  // are left alone.
  if (!overlaySmall.IsEmpty() || !overlayLarge.IsEmpty()) {
    SetProperty(kGuiOverlayIconSmall, overlaySmall);
    SetProperty(kGuiOverlayIconLarge, overlayLarge);
  }
  // The short label carries only the drive number, whatever the status or kind.
  SetProperty(kGuiLabelShort, MapWithArguments("STR_LDRIVE_SHORT_NAME", idText));

  // The controller reports the groups of the configuration: a waiting drive
  // would list drives its data do not lie on yet beside the layout it has.
  if (!waiting) {
    // Called once for each group type, with separate key prefixes, so the numbering of parity and
    // mirror groups starts at 1 independently.
    SetGroupDriveLabels("ATTR_VALUE_TYPE_PARITY_GROUP", kGuiParityGroup);
    SetGroupDriveLabels("ATTR_VALUE_TYPE_MIRROR_GROUP", kGuiMirrorGroup);
  }

  // A drive without an array and its owner above it names no owner.
  SetProperty(kGuiPreferredPathId, owner.Get() != nullptr
                                       ? owner->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)
                                       : Common::string());
  // A preferred path replaces the owner's id written just above. If the association is null or
  // holds no device, the owner's id stays; with several devices the first one counts.
  if (drive.HasAssociation("ASSOCIATION_PREFERRED_PATH")) {
    Common::shared_ptr<Core::DeviceAssociation> path = drive.GetAssociation("ASSOCIATION_PREFERRED_PATH");
    if (path.Get() != nullptr && path->DevicesBegin() != path->DevicesEnd()) {
      SetProperty(kGuiPreferredPathId,
                  (*path->DevicesBegin())->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
    }
  }
}

// Conditions that a row cannot express as one attribute and one value are settled here by choosing
// a table; ApplyStatusRules then only has to match texts.
void CLogicalDrivePresenter::SetStatus() {
  // The rows depend on the drive in three ways: one table per combination,
  // each filled on first use and then only read.
  Core::Device& drive = GetDevice();
  // These two statuses swap the background parity rows for the offline ones, so a drive gets one
  // set or the other and not both.
  const bool offlineParity = AttributeIs(drive, kStatus, "ATTR_VALUE_STATUS_RPI_IN_PROGRESS") ||
                             AttributeIs(drive, kStatus, "ATTR_VALUE_STATUS_RPI_QUEUED");
  const bool cache = IsCacheDrive(drive);
  // The flag means something different for each kind. For a cache drive it is enough that no
  // delete operation is offered, whatever the reason; any other drive must be a primary LUN whose
  // deletion the cache array holds back.
  const bool lastRule = cache ? !drive.HasOperation(kDeleteOperation) : IsCacheDeleteLocked(drive);
  static StatusRuleTable* tables[2][2][2] = {};
  // A reference to the slot, so the table created below is stored in the array and found again by
  // the next drive with the same three answers. A cached, locked drive without offline parity work
  // uses slot 0, 0, 1.
  StatusRuleTable*& table = tables[offlineParity ? 1 : 0][cache ? 1 : 0][lastRule ? 1 : 0];
  if (table == nullptr) {
    table = new StatusRuleTable();
    if (offlineParity) {
      for (const StatusRuleRow& row : kOfflineParityRules) AddStatusRule(*table, row);
    } else {
      for (const StatusRuleRow& row : kBackgroundParityRules) AddStatusRule(*table, row);
    }
    // Rows under one attribute name keep the order in which they are added, so the offline parity
    // rows on the status come before these.
    for (const StatusRuleRow& row : kAlwaysRules) AddStatusRule(*table, row);
    if (!cache) AddStatusRule(*table, kHiddenRule);
    if (!cache && lastRule) AddStatusRule(*table, kCachedNotLastRule);
    if (cache && lastRule) AddStatusRule(*table, kCacheNotLastRule);
  }
  ApplyStatusRules(drive, *table);
}

// Writes one entry per group, numbered from 1, and then their count: two groups under prefix P
// give P_1, P_2 and P_COUNT with the text 2. Without groups it writes nothing, not even a count of
// 0.
void CLogicalDrivePresenter::SetGroupDriveLabels(const char* groupType, const char* keyPrefix) {
  Core::DeviceList groups = FindDescendants(GetDevicePtr(), Core::Attribute("ATTR_NAME_TYPE", groupType));
  uint32_t n = 0;
  for (Core::DeviceList::iterator group = groups.Begin(); group != groups.End(); ++group) {
    // Counted before its drives are looked at, so a group without data drives still takes a number
    // and gets an empty text.
    ++n;
    Common::string text;
    Common::shared_ptr<Core::DeviceAssociation> drives;
    // The association is fetched only if the group has it; otherwise the pointer stays null and
    // the loop over drives is skipped.
    if ((*group)->HasAssociation("ASSOCIATION_DATA_DRIVE"))
      drives = (*group)->GetAssociation("ASSOCIATION_DATA_DRIVE");
    if (drives.Get() != nullptr) {
      bool first = true;
      for (Core::DeviceList::iterator it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it) {
        // Other devices are skipped before the separator is added, so they leave no empty line in
        // the list.
        if (!AttributeIs(*it->Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) continue;
        // The break goes in front of every label but the first: two drives labelled A and B give
        // A<br/>B, with nothing trailing.
        if (!first) text += "<br/>";
        text += CPhysicalDrivePresenter::LabelOf(*it, GetMapper());
        first = false;
      }
    }
    SetProperty(Common::string(keyPrefix) + "_" + Common::ToString(n), text);
  }
  // The last number given is also the number of groups, so a reader of the map can step from 1 to
  // the count.
  if (n > 0) SetProperty(Common::string(keyPrefix) + "_COUNT", Common::ToString(n));
}

// Sets the icons and, if known, the size; no label or status rule is added to what the base
// provides.
CDiskExtentPresenter::CDiskExtentPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetProperty(kGuiIconLarge, "images/diskextent60.png");
  SetProperty(kGuiIconSmall, "images/diskextent20.png");
  Core::Device& extent = GetDevice();
  // An extent that states no size gets no size text written here, rather than one formatted from
  // an empty value.
  if (extent.HasAttribute("ATTR_NAME_DISK_EXTENT_SIZE")) {
    SetProperty(kGuiDiskExtentSize, FormatValue("ATTR_NAME_DISK_EXTENT_SIZE",
                                                extent.GetValueString("ATTR_NAME_DISK_EXTENT_SIZE")));
  }
}

}  // namespace ZAVOWEBCORE
