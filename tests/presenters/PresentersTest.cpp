// Each presenter over devices built by hand: status messages, icons, labels
// and own keys per state, as tables of cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/EngineOptions.h"
#include "presenters/ArrayPresenters.h"
#include "presenters/ControllerPresenters.h"
#include "presenters/EnclosurePresenters.h"
#include "presenters/LogicalDrivePresenters.h"
#include "presenters/PairedControllerPresenters.h"
#include "presenters/PhysicalDrivePresenters.h"
#include "presenters/RootPresenters.h"
#include "tests/presenters/support/PresenterBench.h"

using namespace PresenterTest;
using namespace ZAVOWEBCORE;

namespace {

// The message ids of a status message list, in order.
std::vector<std::string> MessageIds(CDevicePresenter& presenter) {
  // The list is one flat run of fields joined by '&', four to a message in the order of Entry's
  // arguments: type, code, message id, device. The same '&' stands between two messages, so the
  // text is first cut into fields and the ids are then picked by position.
  std::vector<std::string> fields;
  std::string messages = Property(presenter, "GUI_NAME_STATUS_MESSAGES");
  std::size_t start = 0;
  // The condition does no more than keep an empty property from giving one empty field. The text
  // never changes inside the loop, so a non-empty list leaves through the break after its last
  // field.
  while (!messages.empty()) {
    const std::size_t end = messages.find('&', start);
    fields.push_back(messages.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> ids;
  // The id is the third field of four. Two messages give eight fields, and their ids stand at 2
  // and 6. A message that gained or lost a field would shift the ids after it, so this start and
  // step must follow the entry format.
  for (std::size_t i = 2; i < fields.size(); i += 4) ids.push_back(fields[i]);
  return ids;
}

// Holds the offline option at a value for one scope. The destructor sets it to false and does not
// bring back an earlier value, so two of these must not be nested. The option lies outside the
// presenters, and one left on would reach the tests that run later.
class OfflineMode {
 public:
  explicit OfflineMode(bool on) { Core::SetOption(Core::kOptionOffline, on); }
  ~OfflineMode() { Core::SetOption(Core::kOptionOffline, false); }
};

// A row gives the attributes of a controller, the messages expected in their order, and the
// overall type. The type is that of the gravest message: the row with four messages ends as a
// warning although its last message alone is just information.
TEST(ArrayControllerPresenter, StatusMessagesAndTypePerState) {
  struct Case {
    const char* name;
    Attributes attributes;
    std::vector<std::string> messages;
    const char* type;
  };
  // The order of the messages comes from the presenter and not from the attributes: "battery then
  // fan" sets the fan first and still expects the battery message first. Two rows show a message
  // that gives way to another state: a dirty cache replaces the cache problem and lowers the type
  // from fatal to error, and a cache array count that is no number adds nothing.
  const std::vector<Case> cases = {
      {"healthy", {}, {}, "GUI_VALUE_STATUS_TYPE_OK"},
      {"cache problem",
       {{"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"}},
       {"STR_MSG_CONTROLLER_CACHE_STATUS_PROBLEM"},
       "GUI_VALUE_STATUS_TYPE_FATAL"},
      {"dirty cache instead of cache problem",
       {{"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM"},
        {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE"}},
       {"STR_MSG_CACHE_DISABLED_DIRTY_CORRIN_CACHE"},
       "GUI_VALUE_STATUS_TYPE_ERROR"},
      {"battery then fan",
       {{"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE"},
        {"ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_FAILED"}},
       {"STR_MSG_BATTERY_FAILED", "STR_MSG_FAN_FAILURE"},
       "GUI_VALUE_STATUS_TYPE_ERROR"},
      {"critical temperature is a warning",
       {{"ATTR_NAME_TEMPERATURE_STATUS", "ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION"}},
       {"STR_MSG_TEMPERATURE_CRITICAL"},
       "GUI_VALUE_STATUS_TYPE_WARNING"},
      {"cache not installed, redundancy failed, no drives, cache arrays",
       {{"ATTR_NAME_CORRIN_CACHE_SUPPORTED", "ATTR_VALUE_CORRIN_CACHE_SUPPORTED_TRUE"},
        {"ATTR_NAME_CORRIN_CACHE_INSTALLED", "ATTR_VALUE_CORRIN_CACHE_INSTALLED_FALSE"},
        {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_MODEL_MISMATCH"},
        {"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0"},
        {"ATTR_NAME_CACHE_ARRAY_COUNT", "2"}},
       {"STR_MSG_CACHE_SUPPORTED_NOT_INSTALLED", "STR_ERR_NO_DRIVES",
        "STR_MSG_REDUNDANCY_FAIL_MODEL_MISMATCH", "STR_MSG_CONTROLLER_ENABLED_FOR_VIREO"},
       "GUI_VALUE_STATUS_TYPE_WARNING"},
      {"cache array count zero or text",
       {{"ATTR_NAME_CACHE_ARRAY_COUNT", "none"}},
       {},
       "GUI_VALUE_STATUS_TYPE_OK"},
      {"vireo alone is info",
       {{"ATTR_NAME_CACHE_ARRAY_COUNT", "1"}},
       {"STR_MSG_CONTROLLER_ENABLED_FOR_VIREO"},
       "GUI_VALUE_STATUS_TYPE_INFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device without a parent for each row, so no attribute of an earlier row stays behind.
    // Having no parent also matters for the row with no drives, whose warning is left out below a
    // storage system.
    CArrayControllerPresenter presenter(
        Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", c.attributes), English());
    // Vectors are compared, so a missing message, an extra one and a changed order all fail.
    EXPECT_EQ(MessageIds(presenter), c.messages);
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), c.type);
  }
}

// The three controllers carry the same drive count of zero and differ in their parent alone, so
// the parent must be what decides about the warning.
TEST(ArrayControllerPresenter, NoDrivesWarningOnlyOutsideAStorageSystem) {
  const DevicePtr system = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  const Attributes none = {{"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0"}};
  CArrayControllerPresenter remote(Add(system, Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", none),
                                   English());
  CArrayControllerPresenter local(Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", none),
                                  English());
  // Repeats the first case after the local one. An answer remembered from another controller, in
  // place of one worked out from this controller's own parent, would show here.
  CArrayControllerPresenter remoteAgain(Add(system, Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", none),
                                        English());
  EXPECT_EQ(MessageIds(remote), std::vector<std::string>{});
  EXPECT_EQ(MessageIds(local), std::vector<std::string>{"STR_ERR_NO_DRIVES"});
  EXPECT_EQ(MessageIds(remoteAgain), std::vector<std::string>{});
}

// The rows cover icon, boot overlay, label ending and backup type together, since they are read
// from one presenter. The topology key depends on child devices and not on attributes, so it gets
// its own steps after the loop.
TEST(ArrayControllerPresenter, IconsLabelBackupTypeAndTopology) {
  struct Case {
    const char* name;
    Attributes attributes;
    bool offline;
    const char* iconLarge;
    const char* bootOverlay;
    // Compared with the end of the label. An empty suffix matches whatever the label is, so those
    // rows say nothing about its wording.
    std::string labelSuffix;
    const char* backup;  // null: no key
  };
  // Bus type and redundant state win over the slot: the embedded standby fibre controller gets the
  // fibre standby icon, not the embedded one. The boot overlay needs both the boot attribute and
  // offline mode. A backup type needs a cache board and a battery pack count above zero, and the
  // last attribute of the final row then turns battery into capacitor.
  const std::vector<Case> cases = {
      {"plain slot 3", {{"ATTR_NAME_SLOT", "3"}}, false, "images/ctrl60.png", "", "", nullptr},
      {"embedded slot 0", {{"ATTR_NAME_SLOT", "0"}}, false, "images/embed60.png", "", "", nullptr},
      {"standby fibre embedded",
       {{"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY"},
        {"ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE"},
        {"ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_EMBEDDED"}},
       false,
       "images/ctrlfibrestndby60.png",
       "",
       " (" + Text("ATTR_VALUE_REDUNDANT_STATE_STANDBY") + ")",
       nullptr},
      {"active fibre",
       {{"ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE"},
        {"ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE"}},
       false,
       "images/ctrlfibre60.png",
       "",
       " (" + Text("ATTR_VALUE_REDUNDANT_STATE_ACTIVE") + ")",
       nullptr},
      {"boot controller online",
       {{"ATTR_NAME_IS_BOOT_CONTROLLER", "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"}},
       false,
       "images/ctrl60.png",
       "",
       "",
       nullptr},
      {"boot controller offline",
       {{"ATTR_NAME_IS_BOOT_CONTROLLER", "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"}},
       true,
       "images/ctrl60.png",
       "images/boot12.png",
       "",
       nullptr},
      {"cache board without batteries",
       {{"ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"},
        {"ATTR_NAME_BATTERY_PACK_COUNT", "0"}},
       false,
       "images/ctrl60.png",
       "",
       "",
       nullptr},
      {"battery",
       {{"ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"},
        {"ATTR_NAME_BATTERY_PACK_COUNT", "1"}},
       false,
       "images/ctrl60.png",
       "",
       "",
       "GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY"},
      {"capacitor",
       {{"ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE"},
        {"ATTR_NAME_BATTERY_PACK_COUNT", "1"},
        {"ATTR_NAME_LUMERAL_INSTALLED", "ATTR_VALUE_LUMERAL_INSTALLED_TRUE"}},
       false,
       "images/ctrl60.png",
       "",
       "",
       "GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_CAPACITOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands before the presenter and lives to the end of the loop body, so the option holds while
    // the properties are built and read. It is off again before the next row starts.
    OfflineMode mode(c.offline);
    const DevicePtr controller =
        Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", c.attributes);
    // Set here once for all rows, so the table lists just what differs between them.
    Set(controller, "ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH");
    CArrayControllerPresenter presenter(controller, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), c.iconLarge);
    EXPECT_EQ(Property(presenter, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), c.bootOverlay);
    const std::string label = Property(presenter, "GUI_NAME_LABEL");
    // An assertion and not an expectation, because the next line subtracts unsigned sizes. With a
    // label shorter than the suffix the difference would wrap round to a huge start, and substr
    // would throw.
    ASSERT_GE(label.size(), c.labelSuffix.size());
    // With a label of 20 characters and a suffix of 10, the text from position 10 onwards is
    // compared.
    EXPECT_EQ(label.substr(label.size() - c.labelSuffix.size()), c.labelSuffix);
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT"), label);
    // Counts the key instead of reading its value, since a row with a null backup expects the key
    // to be absent and not merely empty.
    const bool hasBackup = presenter.Properties().count("GUI_ATTR_NAME_CACHE_BACKUP_TYPE") > 0;
    EXPECT_EQ(hasBackup, c.backup != nullptr);
    // A null backup has no text id to look up, so the value is compared just for the rows that
    // name one.
    if (c.backup != nullptr) {
      EXPECT_EQ(Property(presenter, "GUI_ATTR_NAME_CACHE_BACKUP_TYPE"), Text(c.backup));
    }
    // None of these controllers has a child device, so the key must be missing whatever their
    // attributes are.
    EXPECT_EQ(presenter.Properties().count("GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW"), 0u);
  }
  // A drive inside an enclosure is a grandchild of the controller and must not set the key. Below,
  // a second drive is hung directly on the same controller, and that one does.
  const DevicePtr controller = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr enclosure = Add(controller, "e", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  Add(enclosure, "d", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
  EXPECT_EQ(CArrayControllerPresenter(controller, English())
                .Properties()
                .count("GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW"),
            0u);
  Add(controller, "direct", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
  // Built after the direct drive was added, so that it sees the new child. The check before used a
  // presenter of its own that is already gone.
  CArrayControllerPresenter withDirectDrive(controller, English());
  EXPECT_EQ(Property(withDirectDrive, "GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW"), "1");
}

// The controllers of a storage system read apart from each other and from
// the system: by their serial numbers, in every language's words.
TEST(ArrayControllerPresenter, ControllersOfAStorageSystemReadApartByTheirSerialNumbers) {
  // The box name set here comes back in the labels: the storage system shows it, and so does a
  // controller that has no serial number.
  const DevicePtr system = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                               {{"ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL"},
                                {"ATTR_NAME_BOX_NAME", "KSX2000A7731"}});
  // Shared by all controllers of this test, so the serial number, the redundant state and the port
  // are what can tell their labels apart.
  const Attributes kestrel = {{"ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_KESTREL"},
                              {"ATTR_NAME_MARKETING_NAME", "Kestrel"}};
  struct Case {
    const char* serial;  // nullptr: none published
    // A null leaves the attribute off the device altogether.
    const char* redundantState;
    std::string label;
  };
  // The name comes from the catalogue, while the "(SN: ...)" around it is written out, which ties
  // the rows below to the English wording.
  const std::string named = Text("ATTR_VALUE_CONTROLLER_NAME_KESTREL");
  const std::vector<Case> cases = {
      {"KCTLA7731001", nullptr, named + " (SN: KCTLA7731001)"},
      {"KCTLA7731002", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE",
       named + " (SN: KCTLA7731002) (" + Text("ATTR_VALUE_REDUNDANT_STATE_ACTIVE") + ")"},
      // Without its serial number it keeps the box's name.
      {nullptr, nullptr, Text("ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL") + " in KSX2000A7731"},
  };
  // The controllers of earlier rows stay below the same system. The failed controller even repeats
  // the serial number of its row, yet the labels keep the form without a port, because none of
  // these devices has ATTR_NAME_HBA_PORT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Attributes attributes = kestrel;
    if (c.serial != nullptr) attributes.push_back({"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", c.serial});
    if (c.redundantState != nullptr) attributes.push_back({"ATTR_NAME_REDUNDANT_STATE", c.redundantState});
    const DevicePtr controller = Add(system, Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", attributes);
    CArrayControllerPresenter presenter(controller, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), c.label);
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL_SHORT"), c.label);
    const DevicePtr failed = Add(system, Key("fac"), "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", attributes);
    CFailedArrayControllerPresenter failedPresenter(failed, English());
    // The failed controller is compared in the rows without a redundant state, where both kinds of
    // controller must read alike. For the row with a state, the failed controller's label is left
    // unchecked.
    if (c.redundantState == nullptr) EXPECT_EQ(Property(failedPresenter, "GUI_NAME_LABEL"), c.label);
  }
  // This is the name that the controllers with serial numbers have to differ from. It equals the
  // label of the row without one.
  CStorageSystemPresenter box(system, English());
  EXPECT_EQ(Property(box, "GUI_NAME_LABEL"),
            Text("ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL") + " in KSX2000A7731");

  // A controller reached over two ports of the host is a row per port: the
  // serial number they share does not tell them apart, the port does. A
  // controller of its own serial number on a port keeps its name.
  const DevicePtr paths = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                              {{"ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL"},
                               {"ATTR_NAME_BOX_NAME", "KSX2000A7731"}});
  // Adds a controller below the second storage system with a serial number and a port. The type is
  // a parameter because a working and a failed controller can be two rows of one serial number.
  const auto onPort = [&](const char* type, const char* serial, const char* port) {
    Attributes attributes = kestrel;
    attributes.push_back({"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", serial});
    attributes.push_back({"ATTR_NAME_HBA_PORT", port});
    return Add(paths, Key("ac"), type, attributes);
  };
  // The first two share a serial number though one is working and the other failed, so the
  // comparison has to cover both types. The third has a serial number of its own.
  const DevicePtr first = onPort("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "KCTLA7731001", "0");
  const DevicePtr second = onPort("ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", "KCTLA7731001", "1");
  const DevicePtr other = onPort("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "KCTLA7731002", "2");
  for (const MapperPtr& mapper : {English(), Catalogue("de"), Catalogue("ja")}) {
    // Builds the expected label through the same mapper that the presenters get, so the check
    // holds for the word order of each language.
    const auto label = [&](const char* serial, const char* port) {
      return std::string(
          mapper
              ->MapStringWithArguments("STR_CONTROLLER_NAME_SERIAL_PORT",
                                       mapper->MapString("ATTR_VALUE_CONTROLLER_NAME_KESTREL"), serial, port)
              .CStr());
    };
    CArrayControllerPresenter firstPresenter(first, mapper);
    CFailedArrayControllerPresenter secondPresenter(second, mapper);
    CArrayControllerPresenter otherPresenter(other, mapper);
    // Ports are published from 0 and shown from 1: the attribute "0" reads as port 1 here, and "1"
    // as port 2 on the next line.
    EXPECT_EQ(Property(firstPresenter, "GUI_NAME_LABEL"), label("KCTLA7731001", "1"));
    EXPECT_EQ(Property(secondPresenter, "GUI_NAME_LABEL"), label("KCTLA7731001", "2"));
    // It sits on a port as well, but nobody shares its serial number, so the label leaves the port
    // out.
    EXPECT_EQ(Property(otherPresenter, "GUI_NAME_LABEL"),
              std::string(mapper
                              ->MapStringWithArguments("STR_CONTROLLER_NAME_SERIAL",
                                                       mapper->MapString("ATTR_VALUE_CONTROLLER_NAME_KESTREL"),
                                                       "KCTLA7731002")
                              .CStr()));
  }
  // The expected labels above come from the same lookup as the presenter's. If that lookup gave
  // back the bare id, both sides would agree without any words in them, so the text is checked to
  // differ from its id.
  EXPECT_NE(Text("STR_CONTROLLER_NAME_SERIAL_PORT"), "STR_CONTROLLER_NAME_SERIAL_PORT");
  // A language keeps the words of its own row.
  const MapperPtr german = Catalogue("de");
  // Goes below the first storage system with a serial number not used there so far and without a
  // port, which leads to the plain serial number form.
  const DevicePtr controller = Add(system, Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", kestrel);
  Set(controller, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "KCTLA7731003");
  CArrayControllerPresenter inGerman(controller, german);
  EXPECT_EQ(Property(inGerman, "GUI_NAME_LABEL"),
            std::string(german
                            ->MapStringWithArguments("STR_CONTROLLER_NAME_SERIAL",
                                                     german->MapString("ATTR_VALUE_CONTROLLER_NAME_KESTREL"),
                                                     "KCTLA7731003")
                            .CStr()));
}

// Slot 0 selects the embedded lockup picture and slot 3 the one for a card, the same split that
// working controllers have in their icons.
TEST(ControllerPresenters, FailedControllersShowLockupIconsAndOtherFamiliesAWorkingController) {
  CFailedArrayControllerPresenter embedded(
      Add(DevicePtr(), Key("fc"), "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", {{"ATTR_NAME_SLOT", "0"}}),
      English());
  CFailedArrayControllerPresenter slotted(
      Add(DevicePtr(), Key("fc"), "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER", {{"ATTR_NAME_SLOT", "3"}}),
      English());
  CNonTessarControllerPresenter other(Add(DevicePtr(), Key("nt"), "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER"),
                                      English());
  EXPECT_EQ(Property(embedded, "GUI_NAME_ICON_LOCKUP"), "images/embedlargelockup300.png");
  EXPECT_EQ(Property(slotted, "GUI_NAME_ICON_SMALL"), "images/ctrllockup20.png");
  EXPECT_EQ(Property(slotted, "GUI_NAME_ICON_LOCKUP"), "images/ctrllargelockup300.png");
  EXPECT_EQ(Property(other, "GUI_NAME_ICON_LARGE"), "images/ctrlother60.png");
  EXPECT_EQ(Property(other, "GUI_NAME_ICON_SMALL"), "images/ctrlother20.png");
  // The failure shows in the icons alone: with nothing but a slot published, the status type of a
  // failed controller stays OK.
  EXPECT_EQ(Property(slotted, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_OK");
}

// The label knows two words, paired and not paired, while the message tells the failures apart. A
// partner that is not installed is a warning; the other failures in the table are errors.
TEST(PairedControllerPresenter, LabelAndMessagePerPairingStatus) {
  struct Case {
    const char* status;
    const char* word;
    const char* message;  // null: none
    const char* type;
  };
  const Case cases[] = {
      {"ATTR_VALUE_PAIRING_STATUS_PAIRED", "STR_PAIRED", nullptr, "GUI_VALUE_STATUS_TYPE_OK"},
      {"ATTR_VALUE_PAIRING_STATUS_FAIL_NOT_INSTALLED", "STR_NOT_PAIRED",
       "STR_MSG_PAIRING_STATUS_FAIL_NOT_INSTALLED", "GUI_VALUE_STATUS_TYPE_WARNING"},
      {"ATTR_VALUE_PAIRING_STATUS_FAIL_MODEL_MISMATCH", "STR_NOT_PAIRED",
       "STR_MSG_PAIRING_STATUS_FAIL_MODEL_MISMATCH", "GUI_VALUE_STATUS_TYPE_ERROR"},
      {"ATTR_VALUE_PAIRING_STATUS_FAIL_ICL_NOT_ESTABLISHED", "STR_NOT_PAIRED",
       "STR_MSG_PAIRING_STATUS_FAIL_ICL_NOT_ESTABLISHED", "GUI_VALUE_STATUS_TYPE_ERROR"},
      {"ATTR_VALUE_PAIRING_STATUS_FAIL_FIRMWARE_MISMATCH", "STR_NOT_PAIRED",
       "STR_MSG_PAIRING_STATUS_FAIL_FIRMWARE_MISMATCH", "GUI_VALUE_STATUS_TYPE_ERROR"},
      {"ATTR_VALUE_PAIRING_STATUS_FAIL_UNKNOWN_REASON", "STR_NOT_PAIRED",
       "STR_MSG_PAIRING_STATUS_FAIL_UNKNOWN_REASON", "GUI_VALUE_STATUS_TYPE_ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const DevicePtr paired = Add(DevicePtr(), Key("pc"), "ATTR_VALUE_TYPE_PAIRED_CONTROLLER",
                                 {{"ATTR_NAME_PAIRING_STATUS", c.status}});
    CPairedControllerPresenter presenter(paired, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), "Paired Controller: " + Text(c.word));
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), c.type);
    // The code follows from the type, so the table need not carry it: the warning has 349 and the
    // errors share 350. The model mismatch row, for example, expects 350. The 0 of the paired row
    // is never used, as the next check then expects an empty list.
    const int code =
        c.message == nullptr ? 0 : (std::string(c.type) == "GUI_VALUE_STATUS_TYPE_WARNING" ? 349 : 350);
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
              c.message == nullptr ? "" : Entry(c.type, code, c.message, Id(paired)));
  }
}

// The name in parentheses is added when it is not empty, whether or not there is an id. Without an
// id the label is therefore just " (db01)", with its leading space.
TEST(InitiatorPresenter, LabelFromIdAndConnectionName) {
  struct Case {
    Attributes attributes;
    const char* label;
  };
  const std::vector<Case> cases = {
      {{{"ATTR_NAME_INITIATOR_ID", "10000000C9A1B2C3"}, {"ATTR_NAME_CONNECTION_NAME", "db01"}},
       "10000000C9A1B2C3 (db01)"},
      {{{"ATTR_NAME_INITIATOR_ID", "10000000C9A1B2C3"}, {"ATTR_NAME_CONNECTION_NAME", ""}},
       "10000000C9A1B2C3"},
      {{{"ATTR_NAME_CONNECTION_NAME", "db01"}}, " (db01)"},
  };
  for (const Case& c : cases) {
    CInitiatorPresenter presenter(Add(DevicePtr(), Key("in"), "ATTR_VALUE_TYPE_INITIATOR", c.attributes),
                                  English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"), c.label);
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), "images/ctrlinitiator20.png");
  }
}

// The header's status agrees with the properties: an initiator whose host is
// not logged in says so, as information (it is no fault of the storage).
TEST(InitiatorPresenter, AnOfflineInitiatorIsNotShownAsOk) {
  struct Case {
    const char* status;  // nullptr: none published
    const char* type;
    const char* message;
  };
  // An initiator that publishes no status counts as OK; the offline value alone raises the
  // message.
  const Case cases[] = {
      {"ATTR_VALUE_STATUS_ONLINE", "GUI_VALUE_STATUS_TYPE_OK", nullptr},
      {nullptr, "GUI_VALUE_STATUS_TYPE_OK", nullptr},
      {"ATTR_VALUE_STATUS_OFFLINE", "GUI_VALUE_STATUS_TYPE_INFO", "STR_MSG_INITIATOR_OFFLINE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status == nullptr ? "no status" : c.status);
    Attributes attributes = {{"ATTR_NAME_INITIATOR_ID", "10000090FA0A0B02"}};
    // Without a status the attribute is left out, which is a different case from an attribute that
    // is there but empty.
    if (c.status != nullptr) attributes.push_back({"ATTR_NAME_STATUS", c.status});
    const DevicePtr initiator = Add(DevicePtr(), Key("in"), "ATTR_VALUE_TYPE_INITIATOR", attributes);
    CInitiatorPresenter presenter(initiator, English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_TYPE"), c.type);
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_MESSAGES"),
              c.message == nullptr ? "" : Entry(c.type, 1002, c.message, Id(initiator)));
    // The small icon follows the type: with nothing to tell it is a blank spacer and not an OK
    // mark.
    EXPECT_EQ(Property(presenter, "GUI_NAME_STATUS_ICON_SMALL"),
              c.message == nullptr ? "images/spacer12.gif" : "images/infostat12.png");
  }
  // The message list holds ids and not words, so the checks above would pass without a text for
  // this one. This line asks the catalogue for it.
  EXPECT_NE(Text("STR_MSG_INITIATOR_OFFLINE"), "STR_MSG_INITIATOR_OFFLINE");
}

// Goes through three systems: one controller and no drives, a pair with one failed, and a system
// with nothing below it.
TEST(StorageSystemPresenter, NoDrivesAndRedundantPaths) {
  // The redundancy mode holds arbitrary text in the first two systems, since the test relies on it
  // being there and not on its value. The third system has none.
  const DevicePtr lonely = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                               {{"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0"}, {"ATTR_NAME_REDUNDANCY_MODE", "x"}});
  Add(lonely, "c0", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  CStorageSystemPresenter one(lonely, English());
  EXPECT_EQ(Property(one, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_WARNING");
  EXPECT_EQ(Property(one, "GUI_NAME_STATUS_ICON_LARGE"), "images/degraded36.png");
  // The missing drives come first, then the missing second path. Both entries name the system
  // itself and not its controller.
  EXPECT_EQ(Property(one, "GUI_NAME_STATUS_MESSAGES"),
            Entry("GUI_VALUE_STATUS_TYPE_WARNING", 267, "STR_ERR_NO_DRIVES", Id(lonely)) + "&" +
                Entry("GUI_VALUE_STATUS_TYPE_WARNING", 409, "STR_MSG_BAD_REDUNDANCY_PATH", Id(lonely)));
  // The path key says error although the message about the same path is a warning, so the overall
  // type stays at warning.
  EXPECT_EQ(Property(one, "GUI_NAME_REDUNDANCY_PATH_STATUS"), "GUI_VALUE_STATUS_TYPE_ERROR");
  EXPECT_EQ(Property(one, "GUI_ATTR_NAME_CACHE_BACKUP_TYPE"),
            Text("GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY"));

  // A redundant pair, one of them failed: only the redundancy key says so.
  const DevicePtr pair = Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
                             {{"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "8"}, {"ATTR_NAME_REDUNDANCY_MODE", "x"}});
  const DevicePtr first = Add(pair, "c0", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", {{"ATTR_NAME_IO_SLOT", "0"}});
  // The failed redundancy stands on this controller and not on the system, so the presenter has to
  // look at the children to find it.
  const DevicePtr second = Add(pair, "c1", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                               {{"ATTR_NAME_REDUNDANCY_STATUS", "ATTR_VALUE_REDUNDANCY_STATUS_FAILED"}});
  const DevicePtr array = Add(pair, "a", "ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr ld1 = Add(array, "l1", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  const DevicePtr ld2 = Add(array, "l2", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  // The first logical drive is linked from both controllers and the second from one, so a list
  // that mixed up the controllers would come out wrong.
  Associate(first, "ASSOCIATION_PREFERRED_PATH", ld1);
  Associate(first, "ASSOCIATION_PREFERRED_PATH", ld2);
  Associate(second, "ASSOCIATION_PREFERRED_PATH", ld1);
  CStorageSystemPresenter two(pair, English());
  EXPECT_EQ(Property(two, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_OK");
  // With two controllers there is no complaint about the path, and the key is absent instead of
  // reading OK.
  EXPECT_EQ(two.Properties().count("GUI_NAME_REDUNDANCY_PATH_STATUS"), 0u);
  EXPECT_EQ(Property(two, "GUI_NAME_REDUNDANCY_STATUS"), "GUI_VALUE_STATUS_TYPE_ERROR");
  // Here '&' closes each id, the last one included. In the status messages it stands just between
  // entries, so code that splits both lists has to allow for the empty piece at the end of this
  // one.
  EXPECT_EQ(Property(two, "GUI_NAME_CTRL_1_PREFERRED_PATH"), Id(ld1) + "&" + Id(ld2) + "&");
  EXPECT_EQ(Property(two, "GUI_NAME_CTRL_2_PREFERRED_PATH"), Id(ld1) + "&");

  // Has neither a drive count nor a redundancy mode. A missing count is not taken as zero, so no
  // warning about drives appears.
  CStorageSystemPresenter plain(Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM"), English());
  EXPECT_EQ(plain.Properties().count("GUI_NAME_REDUNDANCY_STATUS"), 0u);
  EXPECT_EQ(Property(plain, "GUI_NAME_STATUS_TYPE"), "GUI_VALUE_STATUS_TYPE_OK");
}

TEST(RootPresenter, VersionOfflineModeAndIcon) {
  // Both modes run in one test to show that version and icons stay the same while the offline flag
  // changes.
  for (bool offline : {false, true}) {
    OfflineMode mode(offline);
    CDezOrazPresenter presenter(Root(), English());
    EXPECT_EQ(Property(presenter, "GUI_NAME_VERSION"), "9.40.12.0");
    // The flag is the text "true" or "false", unlike the topology key of a controller, which is
    // "1" or absent.
    EXPECT_EQ(Property(presenter, "GUI_NAME_IS_ON_LODESTAR"), offline ? "true" : "false");
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_SMALL"), "images/host20.png");
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), "images/host60.png");
  }
}

TEST(ArrayPresenter, StatusIconsFreeSpaceAndName) {
  struct Case {
    const char* name;
    Attributes attributes;
    bool spare;
    std::vector<std::string> messages;
    const char* icon;
    const char* freeBlocks;
    const char* nameId;
  };
  // The first two rows stand on both sides of the limit for free space: 32129 blocks are not
  // shown, 32130 are. A value with a leading space still counts as a number and is passed on
  // unchanged. In the name, the split-mirror backup and the cache array win over the spare, and
  // without an interface the SCSI icon is used.
  const std::vector<Case> cases = {
      {"healthy SAS",
       {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}, {"ATTR_NAME_FREE_BLOCKS", "32129"}},
       false,
       {},
       "images/arraysas60.png",
       "",
       "STR_ARRAY_NAME"},
      {"failed split-mirror backup with spare",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"},
        {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP"},
        {"ATTR_NAME_FREE_BLOCKS", "32130"}},
       true,
       {"STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP", "STR_MSG_ARRAY_FAILED"},
       "images/arrayscsi60.png",
       "32130",
       "STR_SPLIT_MIRROR_SET_BACKUP_ARRAY_NAME"},
      {"SATA SSD with failed drive and spare",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE"},
        {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"},
        {"ATTR_NAME_FREE_BLOCKS", " 40000"}},
       true,
       {"STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE"},
       "images/arraysatassd60.png",
       " 40000",
       "STR_ARRAY_NAME_WITH_SPARE"},
      {"cache array",
       {{"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE"}},
       true,
       {},
       "images/arrayscsi60.png",
       "",
       "STR_CACHE_ARRAY_NAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DevicePtr array = Add(DevicePtr(), Key("ar"), "ATTR_VALUE_TYPE_ARRAY", c.attributes);
    Set(array, "ATTR_NAME_ARRAY_LABEL", "B");
    // Two logical drives against three data drives below: the counts differ so that the "2" in the
    // label and the "3" in the drive count cannot be swapped unnoticed.
    Add(array, "l0", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    Add(array, "l1", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    // Data drives are found through the association. They have no parent here, so counting the
    // children of the array would give a wrong number.
    for (const char* bay : {"d0", "d1", "d2"}) {
      Associate(array, "ASSOCIATION_DATA_DRIVE",
                Add(DevicePtr(), Key(bay), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    }
    if (c.spare)
      Associate(array, "ASSOCIATION_SPARE_DRIVE",
                Add(DevicePtr(), Key("s"), "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    CArrayPresenter presenter(array, English());
    EXPECT_EQ(MessageIds(presenter), c.messages);
    EXPECT_EQ(Property(presenter, "GUI_NAME_ICON_LARGE"), c.icon);
    EXPECT_EQ(Property(presenter, "GUI_NAME_FREE_BLOCKS"), c.freeBlocks);
    // Stays at 3 in the rows with a spare too, as a spare is not a data drive.
    EXPECT_EQ(Property(presenter, "GUI_NAME_NUM_DATA_DRIVES"), "3");
    // The attribute is read just when it is there; otherwise an empty string is mapped, so rows
    // without an interface still have an argument for the label.
    const std::string interfaceText = English()
                                          ->MapString(array->HasAttribute("ATTR_NAME_INTERFACE")
                                                          ? array->GetValueString("ATTR_NAME_INTERFACE")
                                                          : Common::string())
                                          .CStr();
    // The same three arguments go to every name, and the row's id decides which text they are put
    // into.
    EXPECT_EQ(Property(presenter, "GUI_NAME_LABEL"),
              English()->MapStringWithArguments(c.nameId, interfaceText.c_str(), "B", "2").CStr());
  }
}

// The mark needs two things at once: the volume's identifier must match a boot volume of its
// parent, and the parent must be an array controller. Two of the three volumes miss one of them.
TEST(RemoteVolumePresenter, BootMarkOnlyBelowTheControllerThatBootsFromIt) {
  // Names the volume as its secondary boot volume, which is enough for the mark.
  const DevicePtr controller = Add(DevicePtr(), Key("ac"), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                   {{"ATTR_NAME_BOOT_VOLUME_SECONDARY", "VOL-7"}});
  const DevicePtr boot = Add(controller, "rv", "ATTR_VALUE_TYPE_REMOTE_VOLUME",
                             {{"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "VOL-7"}});
  const DevicePtr other = Add(controller, "rw", "ATTR_VALUE_TYPE_REMOTE_VOLUME",
                              {{"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "VOL-8"}});
  // The identifier matches here as well, but the parent is a storage system, so no mark is
  // expected.
  const DevicePtr elsewhere =
      Add(Add(DevicePtr(), Key("ss"), "ATTR_VALUE_TYPE_STORAGE_SYSTEM",
              {{"ATTR_NAME_BOOT_VOLUME_PRIMARY", "VOL-7"}}),
          "rv", "ATTR_VALUE_TYPE_REMOTE_VOLUME", {{"ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "VOL-7"}});
  CRemoteVolumePresenter bootPresenter(boot, English());
  CRemoteVolumePresenter otherPresenter(other, English());
  CRemoteVolumePresenter elsewherePresenter(elsewhere, English());
  EXPECT_EQ(Property(bootPresenter, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), "images/boot12.png");
  EXPECT_EQ(Property(otherPresenter, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), "");
  EXPECT_EQ(Property(elsewherePresenter, "GUI_NAME_OVERLAY_TL_ICON_SMALL"), "");
  EXPECT_EQ(Property(bootPresenter, "GUI_NAME_ICON_SMALL"), "images/remvol20.png");
}

}  // namespace
