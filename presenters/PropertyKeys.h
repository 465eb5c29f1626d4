/*
 * Gives each map entry one spelling, so that a mistyped constant fails to compile where a mistyped
 * text would quietly make another entry. The arrays are inline constants, so the source files that
 * include them share one definition. Presenters pass them to SetProperty and can read an entry
 * back with GetProperty. The scripts read the map by these texts, so a text has to change together
 * with its readers.
 */
#pragma once

// The keys of the interface property map (what the browser's scripts read of
// a device), as the presenters write them. They name entries of the map, not
// texts of the message catalogue; a few of them also have a catalogue row.

namespace ZAVOWEBCORE {

inline constexpr char kGuiLabel[] = "GUI_NAME_LABEL";
inline constexpr char kGuiLabelShort[] = "GUI_NAME_LABEL_SHORT";
inline constexpr char kGuiIconLarge[] = "GUI_NAME_ICON_LARGE";
inline constexpr char kGuiIconSmall[] = "GUI_NAME_ICON_SMALL";
inline constexpr char kGuiIconLockup[] = "GUI_NAME_ICON_LOCKUP";
inline constexpr char kGuiStatusType[] = "GUI_NAME_STATUS_TYPE";
inline constexpr char kGuiStatusMessages[] = "GUI_NAME_STATUS_MESSAGES";
inline constexpr char kGuiStatusIconSmall[] = "GUI_NAME_STATUS_ICON_SMALL";
inline constexpr char kGuiStatusIconLarge[] = "GUI_NAME_STATUS_ICON_LARGE";
inline constexpr char kGuiOverlayIconSmall[] = "GUI_NAME_OVERLAY_ICON_SMALL";
inline constexpr char kGuiOverlayIconLarge[] = "GUI_NAME_OVERLAY_ICON_LARGE";
inline constexpr char kGuiOverlayTlIconSmall[] = "GUI_NAME_OVERLAY_TL_ICON_SMALL";
inline constexpr char kGuiOverlayTlIconLarge[] = "GUI_NAME_OVERLAY_TL_ICON_LARGE";

inline constexpr char kGuiVersion[] = "GUI_NAME_VERSION";
// Holds the text "true" or "false", not a number or a flag.
inline constexpr char kGuiIsOnLodestar[] = "GUI_NAME_IS_ON_LODESTAR";
// Prefixed GUI_ATTR_NAME_ where its neighbours have GUI_NAME_, so the text can't be derived from
// the constant's name.
inline constexpr char kGuiCacheBackupType[] = "GUI_ATTR_NAME_CACHE_BACKUP_TYPE";
inline constexpr char kGuiRedundancyPathStatus[] = "GUI_NAME_REDUNDANCY_PATH_STATUS";
inline constexpr char kGuiRedundancyStatus[] = "GUI_NAME_REDUNDANCY_STATUS";
// This and the next entry hold unique ids, each followed by "&": ids A and B read "A&B&", so the
// last piece after a split is empty.
inline constexpr char kGuiCtrl1PreferredPath[] = "GUI_NAME_CTRL_1_PREFERRED_PATH";
inline constexpr char kGuiCtrl2PreferredPath[] = "GUI_NAME_CTRL_2_PREFERRED_PATH";
inline constexpr char kGuiNumDataDrives[] = "GUI_NAME_NUM_DATA_DRIVES";
inline constexpr char kGuiFreeBlocks[] = "GUI_NAME_FREE_BLOCKS";
inline constexpr char kGuiDisableTopologyView[] = "GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW";
inline constexpr char kGuiParityGroup[] = "GUI_NAME_PG";
inline constexpr char kGuiMirrorGroup[] = "GUI_NAME_MG";
inline constexpr char kGuiPreferredPathId[] = "GUI_NAME_PREFERRED_PATH_ID";
inline constexpr char kGuiDiskExtentSize[] = "GUI_NAME_DISK_EXTENT_SIZE";
inline constexpr char kGuiPhyCount[] = "GUI_NAME_PHY_COUNT";
inline constexpr char kGuiNegotiatedLinkRate[] = "GUI_NAME_NEGOTIATED_LINK_RATE";
inline constexpr char kGuiDriveLocation[] = "GUI_NAME_DRIVE_LOCATION";
inline constexpr char kGuiMappedSpareDrive[] = "GUI_NAME_MAPPED_SPARE_DRIVE";
inline constexpr char kGuiMarketingSize[] = "GUI_ATTR_NAME_MARKETING_SIZE";
inline constexpr char kGuiDriveInterface[] = "GUI_ATTR_NAME_DRIVE_INTERFACE";
inline constexpr char kGuiStorageEnclosure[] = "GUI_NAME_STORAGE_ENCLOSURE";

}  // namespace ZAVOWEBCORE
