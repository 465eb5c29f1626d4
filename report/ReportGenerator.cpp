/*
 * Builds the diagnostic report as a property tree and writes it in the requested format. Generate
 * either reuses the tree already built or makes a new one: header rows, re-enumeration of the
 * devices, a count for progress, then a recursive walk in which AddDeviceSection reads each device
 * and hangs its section below the nearest ancestor that has one. The counters and current names in
 * CPellamGen are shared by the walk and the re-enumeration callbacks, and feed the reporter. The
 * engine lock is released between devices, so device pointers that outlive a locked stretch are
 * kept in LockedDevices.
 */
#include "report/ReportGenerator.h"

#include <cstring>
#include <vector>

#include "common/Any.h"
#include "common/BubbleSort.h"
#include "common/Convert.h"
#include "common/Stream.h"
#include "core/DeviceIndex.h"
#include "core/DeviceLock.h"
#include "core/EngineLock.h"
#include "core/Framework.h"
#include "discovery/DeviceTree.h"
#include "report/MemberValueText.h"
#include "report/ReportDeviceNames.h"
#include "report/ReportPredicate.h"
#include "report/ReportVocabulary.h"
#include "schema/TypeNames.h"

namespace KORVCOMMON {

namespace {

// Constant tables, so the sets need no filling and no guard.
const char* const kReportDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM,
    Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_DRIVE_CAGE,
    Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
    Schema::ATTR_VALUE_TYPE_ARRAY,
    Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_TAPE_DRIVE,
    Schema::ATTR_VALUE_TYPE_SEP,
    Schema::ATTR_VALUE_TYPE_EXPANDER,
};

// The types a wear report reads in full. Physical drives of either kind are narrowed further to
// solid state ones in AddDeviceSection.
const char* const kWearReportDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,          Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER,     Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE,
};

// The types that still get a section with only type, id and name in a wear report when they are
// not read. AddDeviceSection tests the wear table first, so in practice this matters for
// enclosures and drive cages.
const char* const kWearPlaceholderDeviceTypes[] = {
    Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER,
    Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE,
    Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
    Schema::ATTR_VALUE_TYPE_DRIVE_CAGE,
};

// The table's length is deduced from the array, so rows can be added without keeping a count in
// step.
template <size_t N>
bool InTypeTable(const char* const (&table)[N], const Common::string& type) {
  for (const char* entry : table) {
    if (type == entry) return true;
  }
  return false;
}

typedef Common::shared_ptr<Core::Device> DevicePtr;

// The numbers of the type texts that the count of report devices reads
// (core/DeviceIndex.h).
struct CountedTypes {
  CountedTypes() {
    for (const char* type : kReportDeviceTypes) report.push_back(Core::DeviceTypes::Intern(type));
  }
  std::vector<int32_t> report;
  const int32_t hostBusAdapter = Core::DeviceTypes::Intern(Schema::ATTR_VALUE_TYPE_HBA);
  const int32_t initiator = Core::DeviceTypes::Intern(Schema::ATTR_VALUE_TYPE_INITIATOR);
  const int32_t root = Core::DeviceTypes::Intern(Schema::ATTR_VALUE_TYPE_MOD_ROOT);
};

const CountedTypes& Counted() {
  // A function-local static is built on the first call, and the language makes that safe between
  // threads.
  static const CountedTypes types;
  return types;
}

// The report devices at or below the device, from the counts of each type
// that the tree keeps for every subtree as it changes. The caller holds the
// engine lock.
int32_t ReportDevicesIn(const Core::Device& device) {
  uint32_t count = 0;
  for (const int32_t type : Counted().report) count += device.SubtreeCountOf(type);
  return static_cast<int32_t>(count);
}

// The report devices the walk from the device reads: those at or below it
// but the ones at or below a host bus adapter or an initiator, which it does
// not enter. The caller holds the engine lock.
int32_t WalkedFrom(const DevicePtr& device) {
  const CountedTypes& types = Counted();
  const int32_t type = device->TypeNumber();
  if (type == types.hostBusAdapter || type == types.initiator) return 0;
  // The usual case: nothing below is skipped, so the kept counts give the answer without visiting
  // a child.
  if (device->SubtreeCountOf(types.hostBusAdapter) + device->SubtreeCountOf(types.initiator) == 0) {
    return ReportDevicesIn(*device);
  }
  // Slow path: the device counts as 1 if its own type is reported, and each child is asked in
  // turn. A controller with two drives and one initiator child gives 1 + 1 + 1 + 0 = 3.
  int32_t count = 0;
  for (const int32_t reported : types.report) {
    if (reported == type) count = 1;
  }
  // Taken under the engine lock and held through the recursion, so the locks of a whole path from
  // this device down are held together. Keep the order engine lock first, device lock second.
  Core::DeviceLock lock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    count += WalkedFrom(*it);
  }
  return count;
}

const char kDiagnosticOperation[] = "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO";
const char kConfigurationOperation[] = "OPERATION_READ_CONFIGURATION_DATA";
const char kDiagnosticData[] = "ATTR_NAME_DIAGNOSTIC_DATA";
const char kPortName[] = "ATTR_NAME_PORT";
const char kBoxName[] = "ATTR_NAME_BOX";
const char kBayName[] = "ATTR_NAME_BAY";

// Device pointers copied out of the engine's tree: their counts are the
// tree's, so they are copied and dropped only under the engine lock.
class LockedDevices {
 public:
  LockedDevices() = default;
  // Copying would change the pointers' counts wherever the copy happened to be made, possibly
  // outside the engine lock.
  LockedDevices(const LockedDevices&) = delete;
  LockedDevices& operator=(const LockedDevices&) = delete;
  ~LockedDevices() {
    // Clears the vector here because the member's own destruction comes after this lock is
    // released. It may run while the same thread already holds the engine lock, so that lock has
    // to be re-entrant.
    Core::EngineLock lock;
    devices.clear();
  }
  std::vector<DevicePtr> devices;
};

// Text the report keeps after the engine lock is released: long texts share
// a plainly counted block with whoever they were copied from.
Common::string Unshared(const Common::string& text) { return Common::string(text.CStr(), text.Length()); }

Common::string TypeOf(const DevicePtr& device) {
  return device->GetValueString(Core::Device::ATTR_NAME_TYPE);
}

// The caller holds the engine lock.
std::vector<DevicePtr> ChildrenOf(const DevicePtr& device) {
  std::vector<DevicePtr> children;
  Core::DeviceLock lock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    children.push_back(*it);
  }
  return children;
}

// Below a controller the arrays come first, in child order, then the other
// children in report order.
void OrderControllerChildren(std::vector<DevicePtr>& children) {
  std::vector<DevicePtr> ordered;
  std::vector<DevicePtr> others;
  for (const DevicePtr& child : children) {
    (TypeOf(child) == Schema::ATTR_VALUE_TYPE_ARRAY ? ordered : others).push_back(child);
  }
  Common::BubbleSort(others.begin(), others.end(), ReportDeviceOrder);
  ordered.insert(ordered.end(), others.begin(), others.end());
  children.swap(ordered);
}

Common::shared_ptr<Property> NewSection(const char* tagKey) {
  return Common::shared_ptr<Property>(new PropertyComposite(GetReportTag(tagKey)));
}

// One line of the report's head, an id and value pair. Both texts are unshared because the tree
// outlives the locked stretch in which they may have been read.
Common::shared_ptr<Property> HeaderRow(const Common::string& id, const Common::string& value) {
  Common::shared_ptr<Property> row = NewSection("ATTR_NAME_MEMBER");
  row->SetAttribute("id", Unshared(id));
  row->SetAttribute("value", Unshared(value));
  return row;
}

// A root that a report built carries its name; an empty name is one that a
// query made.
bool ReportTreeExists() {
  const Common::shared_ptr<PropertyComposite> root = GetPellamReportRoot(Common::string());
  return root.Get() != nullptr && !root->GetName().IsEmpty();
}

}  // namespace

bool IsReportDeviceType(const Common::string& type) { return InTypeTable(kReportDeviceTypes, type); }
bool IsWearReportDeviceType(const Common::string& type) { return InTypeTable(kWearReportDeviceTypes, type); }
bool IsWearPlaceholderDeviceType(const Common::string& type) {
  return InTypeTable(kWearPlaceholderDeviceTypes, type);
}

CPellamGen::CPellamGen(const Common::string& label, const Common::string& version)
    : label(label), version(version) {}

CPellamGen::~CPellamGen() {
  // The device's count is shared with the engine's tree.
  Core::EngineLock lock;
  // Members are destroyed after the body ends and the lock is gone. Emptying the pointer here
  // means that later step has no count left to touch.
  currentDevice = DevicePtr();
}

// Returns the reporter's answer, where false asks the walk to stop. Without a reporter the answer
// is true, so a silent run is never cancelled.
bool CPellamGen::ReportProgress() {
  if (reporter == nullptr) return true;
  return reporter->UpdateProgress(
      numTopLevelDevices, numControllerDevicesProcessed, numControllerDevicesTotal, currentTopLevelDevice,
      numDevicesProcessed, numDevicesTotal, currentDeviceName, currentTopLevelDeviceId, currentDeviceId);
}

Common::list<Common::shared_ptr<Core::Device>> GetTopLevelDeviceList(
    const Common::shared_ptr<Core::Device>& root) {
  // Declared before the containers so that it is released after the local copies are dropped. The
  // returned pointers share the tree's counts, so the caller has to drop them under the engine
  // lock as well.
  Core::EngineLock lock;
  Common::list<DevicePtr> devices;
  if (root.Get() == nullptr) return devices;
  std::vector<DevicePtr> children = ChildrenOf(root);
  Common::BubbleSort(children.begin(), children.end(), ReportDeviceOrder);
  for (const DevicePtr& child : children) devices.PushBack(child);
  return devices;
}

// Orders by port, then box, then bay. A missing attribute answers true whichever way round the two
// devices are passed, so this is not the strict weak ordering that std::sort requires; the sorts
// here use BubbleSort.
bool ReportDeviceOrder(const Common::shared_ptr<Core::Device>& first,
                       const Common::shared_ptr<Core::Device>& second) {
  if (!first->HasAttribute(kPortName) || !second->HasAttribute(kPortName)) return true;
  const Common::string pa = first->GetValueString(kPortName);
  const Common::string pb = second->GetValueString(kPortName);
  if (pa != pb) {
    // Two-character ports are judged by their second character. Ports ending in a letter come
    // before those ending in a digit, so "1I" precedes "01"; with equal letters the first
    // character decides, so "1I" precedes "2I".
    if (pa.Length() == 2 && pb.Length() == 2) {
      const char a = pa.CharAt(1);
      const char b = pb.CharAt(1);
      const bool aDigit = a >= '0' && a <= '9';
      const bool bDigit = b >= '0' && b <= '9';
      if (aDigit && bDigit) return std::strcmp(pa.CStr(), pb.CStr()) < 0;
      if (aDigit) return false;
      if (bDigit) return true;
      if (a == b) return static_cast<signed char>(pa.CharAt(0)) < static_cast<signed char>(pb.CharAt(0));
      // With different letters, a port ending in "E" goes last: "2I" comes before "1E" although
      // its number is higher.
      return a != 'E';
    }
    // Ports of equal length compare as text and otherwise the shorter comes first, so "9" precedes
    // "10" without parsing.
    if (pa.Length() == pb.Length()) return std::strcmp(pa.CStr(), pb.CStr()) < 0;
    return pa.Length() < pb.Length();
  }
  if (!first->HasAttribute(kBoxName) || !second->HasAttribute(kBoxName)) return true;
  const Common::string boxA = first->GetValueString(kBoxName);
  const Common::string boxB = second->GetValueString(kBoxName);
  // Boxes and bays compare as numbers, because as text "10" would sort before "9".
  if (boxA != boxB) return Common::ParseInt32(boxA) < Common::ParseInt32(boxB);
  if (!first->HasAttribute(kBayName) || !second->HasAttribute(kBayName)) return true;
  return Common::ParseInt32(first->GetValueString(kBayName)) <
         Common::ParseInt32(second->GetValueString(kBayName));
}

// Collects the stream form's output in memory; the report's content is the same.
Common::string CPellamGen::Generate(PellamReportKind kind, PellamStateReporter* stateReporter, bool reuse,
                                    const Common::string& idList) {
  Common::OutputStreamToBuffer stream;
  Generate(kind, stateReporter, reuse, idList, stream);
  return stream.GetString();
}

void CPellamGen::Generate(PellamReportKind kind, PellamStateReporter* stateReporter, bool reuse,
                          const Common::string& idList, Common::OutputStream& out) {
  // The generator can be used again, so the reporter and the progress fields are set anew before
  // the first update.
  reporter = stateReporter;
  numControllerDevicesProcessed = 0;
  numControllerDevicesTotal = 0;
  numDevicesProcessed = 0;
  numDevicesTotal = 0;
  currentTopLevelDevice.Clear();
  currentDeviceName.Clear();
  currentTopLevelDeviceId.Clear();
  currentDeviceId.Clear();
  if (reporter != nullptr)
    reporter->UpdateProgress(0, 0, 0, Common::string(), 0, 0, Common::string(), Common::string(),
                             Common::string());

  const bool wear = kind == kReportWearText || kind == kReportWearJson;
  // Reuse renders the existing tree as it stands: neither the kind nor the ids it was built for
  // are compared with this call's. Here idList affects only the count.
  if (reuse && ReportTreeExists()) {
    Core::EngineLock lock;
    numDevicesTotal = CountReportDevices(GetDeviceTreeSnapshot(), idList);
    // Nothing is read on this path, so all devices count as processed and the final update shows
    // completion.
    numDevicesProcessed = numDevicesTotal;
  } else {
    const Common::shared_ptr<PropertyComposite> root =
        GetPellamReportRoot(wear ? "MarrowWearGaugeReport" : "PellamReport");
    root->AddChild(HeaderRow(label, version));
    const Common::string frameworkVersion = Common::ToString(Core::CairnModVersionMajor()) + "." +
                                            Common::ToString(Core::CairnModVersionMinor()) + "." +
                                            Common::ToString(Core::CairnModVersionBuild()) + "." +
                                            Common::ToString(Core::CairnModVersionRevision());
    root->AddChild(HeaderRow("Diagnostic Module Version", frameworkVersion));
    // Taken before the re-enumeration, which can run long.
    const Common::string timeText = GetReportTimeText();
    // Cleared together, because the set decides which devices the counter has already included.
    numTopLevelDevices = 0;
    m_enteredTopLevel.clear();
    ReportProgress();

    LockedDevices snapshot;
    LockedDevices topLevel;
    {
      Core::EngineLock lock;
      // Pushed even when null, so devices[0] exists in either case and the checks below test the
      // pointer instead of the vector's size.
      snapshot.devices.push_back(GetDeviceTreeSnapshot());
      if (snapshot.devices[0].Get() != nullptr) topLevel.devices = ChildrenOf(snapshot.devices[0]);
    }
    // A reference and not a copy, since copying the pointer here would touch its count without the
    // engine lock.
    const DevicePtr& snapshotRoot = snapshot.devices[0];
    // Passes this generator as the callbacks' user data; they cast it back, so it must stay alive
    // for the whole re-enumeration.
    ReportTopLevelControllerPredicate predicate(&CPellamGen::OnDiscoverTopLevel, &CPellamGen::OnEnterTopLevel,
                                                &CPellamGen::OnDescend, this, idList);
    if (snapshotRoot.Get() != nullptr) {
      // With ids, only the matching top-level devices are re-enumerated, and the lock is released
      // after each one. Without ids the whole tree goes in one locked call.
      if (!idList.IsEmpty()) {
        for (const DevicePtr& device : topLevel.devices) {
          Core::EngineLock lock;
          if (IsSelectedById(device, idList)) ReenumerateDevice(device, false, predicate);
        }
      } else {
        {
          Core::EngineLock lock;
          ReenumerateDevice(snapshotRoot, false, predicate);
        }
        ReportProgress();
      }
    }
    {
      Core::EngineLock lock;
      if (snapshotRoot.Get() != nullptr && snapshotRoot->HasAttribute("ATTR_NAME_SELK_VERSION")) {
        root->AddChild(HeaderRow("SELK Version", snapshotRoot->GetValueString("ATTR_NAME_SELK_VERSION")));
      }
    }
    // The time was taken before the re-enumeration but its row is added here, which places it
    // after the version rows.
    root->AddChild(HeaderRow("Time Generated", timeText));
    {
      Core::EngineLock lock;
      // Counted again because the re-enumeration may have added or removed devices. The walk below
      // raises the processed count towards this total.
      numDevicesTotal = snapshotRoot.Get() != nullptr ? CountReportDevices(snapshotRoot, idList) : 0;
      numDevicesProcessed = 0;
      ReportProgress();
    }
    const PropertyPtr rootProperty(root);
    if (snapshotRoot.Get() != nullptr) {
      if (!idList.IsEmpty()) {
        // The re-enumeration may have replaced top-level devices.
        {
          Core::EngineLock lock;
          // The earlier pointers could name devices that are no longer in the tree. Replacing the
          // vector drops them, so it too happens under the lock.
          topLevel.devices = ChildrenOf(snapshotRoot);
        }
        for (const DevicePtr& device : topLevel.devices) {
          bool selected;
          {
            // The lock covers only the selection test. AddDeviceSection takes its own, and holding
            // one around it would block other requests for the device's whole subtree.
            Core::EngineLock lock;
            selected = IsSelectedById(device, idList);
          }
          if (selected) AddDeviceSection(device, rootProperty, kind);
        }
      } else {
        // The snapshot root gets no section of its own; the walk passes rootProperty straight on
        // to its children.
        AddDeviceSection(snapshotRoot, rootProperty, kind);
      }
    }
  }
  ReportProgress();

  // A kind outside the range from kReportHtml to kReportWearJson falls back to XML. Only XML gets
  // a declaration line ahead of the tree.
  const PellamReportKind writer = kind >= kReportHtml && kind <= kReportWearJson ? kind : kReportXml;
  if (writer == kReportXml) out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The root is fetched again so that a reused tree and a new one are written by the same line.
  // The engine lock is not held here, so slow output does not hold up the engine.
  GetPellamReportRoot(Common::string())->Write(out, writer, 0);
}

// Asked at every step of the re-enumeration, so it never walks the whole
// tree: the tree's own counts answer, except where a part the report does
// not read lies below. With ids the report reads only the root's children
// that they name.
int32_t CPellamGen::CountReportDevices(const DevicePtr& device, const Common::string& idList) {
  if (device.Get() == nullptr) return 0;
  Core::EngineLock lock;
  // No ids means everything below the device. AddDeviceSection relies on this by passing an empty
  // list to count one top-level device.
  if (idList.IsEmpty()) return WalkedFrom(device);
  // A device other than the root counts only if the ids name it; the root instead adds up its
  // selected children.
  if (device->TypeNumber() != Counted().root) return IsSelectedById(device, idList) ? WalkedFrom(device) : 0;
  int32_t count = 0;
  Core::DeviceLock deviceLock(*device);
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    if (IsSelectedById(*it, idList)) count += WalkedFrom(*it);
  }
  return count;
}

// Handles one device and then its children. It first decides whether the device gets a section,
// reads the data for it, and attaches it only when complete. The device is read under the engine
// lock, but the recursion runs after that lock is released.
void CPellamGen::AddDeviceSection(const DevicePtr& device, const PropertyPtr& parent, PellamReportKind kind) {
  const bool wear = kind == kReportWearText || kind == kReportWearJson;
  // Stays at the parent when no section is made, so the children of an unreported device attach to
  // the nearest ancestor that has one.
  PropertyPtr node = parent;
  bool cont = true;
  bool hostSide = false;
  bool topLevel = false;
  // Declared outside the locked block because the recursion below needs the pointers after the
  // lock is gone.
  LockedDevices children;
  Common::string type;
  {
    // One device's reads and walk under the engine lock; requests run
    // between devices.
    Core::EngineLock lock;
    const DevicePtr snapshotRoot = GetDeviceTreeSnapshot();
    if (device.Get() != snapshotRoot.Get()) {
      type = TypeOf(device);
      const bool inReport = IsReportDeviceType(type);
      bool inWear = IsWearReportDeviceType(type);
      bool inPlaceholder = IsWearPlaceholderDeviceType(type);
      // In a wear report only solid state drives are read. Other drives lose the placeholder as
      // well, so a plain SAS drive gets no section at all.
      if (wear && inWear &&
          (type == Schema::ATTR_VALUE_TYPE_PHYSICAL_DRIVE ||
           type == Schema::ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE)) {
        inWear = device->HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD") ||
                 device->HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD");
        inPlaceholder = false;
      }
      // Host-side devices get no section and their children are not visited, matching what
      // WalkedFrom leaves out of the count.
      hostSide = type == Schema::ATTR_VALUE_TYPE_INITIATOR || type == Schema::ATTR_VALUE_TYPE_HBA;

      if (reporter != nullptr) {
        const DevicePtr parentDevice = device->GetParent();
        topLevel = parentDevice.Get() != nullptr && parentDevice.Get() == snapshotRoot.Get();
        // Entering a top-level device restarts the per-controller progress: its name and id are
        // stored and its own subtree becomes the new total.
        if (!hostSide && topLevel) {
          currentTopLevelDevice = Unshared(GetReportDeviceName(device));
          currentTopLevelDeviceId = Unshared(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
          numControllerDevicesProcessed = 0;
          numControllerDevicesTotal = CountReportDevices(device, Common::string());
        }
        // Asked before the increment, so the count reported covers the devices before this one.
        // Each device asks afresh; false keeps this one from being read and its children from
        // being gathered.
        cont = ReportProgress();
        if (inReport) ++numDevicesProcessed;
      }

      const bool offersRead = device->HasOperation(kDiagnosticOperation);
      // A failed controller is let through without the read operation, because its section can be
      // made from its messages alone.
      if (cont && !hostSide && inReport &&
          (type == Schema::ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER || offersRead)) {
        // Set just before the read so that the progress fields name the device that is about to
        // take time.
        currentDevice = device;
        const Common::string name = Unshared(GetReportDeviceName(device));
        currentDeviceName = name;
        currentDeviceId = Unshared(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
        cont = ReportProgress();
        ++numControllerDevicesProcessed;
        bool made = false;
        PropertyPtr section;
        const Common::string id =
            GetValueDescription(Common::string(), device->GetUniqueId(), Common::string());
        // Only a failed controller can arrive here, given the condition above. It is labelled with
        // the ordinary array controller type, and its section holds just the errors node.
        if (!offersRead) {
          section = NewSection(kDiagnosticData);
          section->SetAttribute(
              "deviceType", GetValueDescription("ATTR_NAME_TYPE", Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                Common::string()));
          section->SetAttribute("id", id);
          section->SetAttribute("marketingName", name);
          AddErrorsNode(device, section);
          made = true;
        } else if (!wear || inWear) {
          // The read runs even when the report was cancelled just now; its
          // result is dropped then.
          const Core::OperationReturn result = device->Perform(device->GetOperation(kDiagnosticOperation));
          // Takes the first result attribute that holds a non-null tree and ignores the rest. A
          // cancelled run has cont false, so the loop body never starts.
          for (Core::AttributeMap::const_iterator it = result.AttributesBegin();
               cont && !made && it != result.AttributesEnd(); ++it) {
            const Node* tree = Common::AnyCast<Node>(it->second.Box());
            if (tree == nullptr || tree->Get() == nullptr) continue;
            section = MakeNodeProperty(*tree, true);
            section->SetAttribute("id", id);
            section->SetAttribute("marketingName", name);
            // Added before the tree's children are walked, so the errors come first in the
            // section.
            AddErrorsNode(device, section);
            for (Core::AttributeCompositeList::iterator child = (*tree)->AttributesBegin();
                 child != (*tree)->AttributesEnd(); ++child) {
              WalkNode(*child, section);
            }
            made = true;
          }
          // The configuration data goes into the same section as the diagnostic data, so it is
          // read only when that section exists. Progress is reported first, with a suffix on the
          // name, because this is a second request to the device.
          if (cont && made && device->HasOperation(kConfigurationOperation)) {
            currentDeviceName = name + kReadingConfigurationSuffix;
            cont = ReportProgress();
            const Core::OperationReturn configuration =
                device->Perform(device->GetOperation(kConfigurationOperation));
            for (Core::AttributeMap::const_iterator it = configuration.AttributesBegin();
                 cont && it != configuration.AttributesEnd(); ++it) {
              // Here the attribute's name must match, unlike in the first read, which accepts any
              // attribute that holds a tree.
              if (it->first != kDiagnosticData) continue;
              const Node* tree = Common::AnyCast<Node>(it->second.Box());
              if (tree == nullptr || tree->Get() == nullptr) continue;
              for (Core::AttributeCompositeList::iterator child = (*tree)->AttributesBegin();
                   child != (*tree)->AttributesEnd(); ++child) {
                WalkNode(*child, section);
              }
            }
          }
        } else if (inPlaceholder) {
          section = NewSection(kDiagnosticData);
          section->SetAttribute("deviceType", GetValueDescription("ATTR_NAME_TYPE", type, Common::string()));
          section->SetAttribute("id", id);
          section->SetAttribute("marketingName", name);
          made = true;
        }
        // The one place where a section joins the report. A cancel during either read leaves cont
        // false, so a half-filled section is dropped whole.
        if (cont && made) {
          parent->AddChild(section);
          node = section;
        }
      }
    }

    if (!hostSide && cont) {
      // Copied while the lock is still held. After a cancel the list stays empty, which ends this
      // branch of the walk.
      children.devices = ChildrenOf(device);
      // Only these two controller types have their children reordered; below other devices the
      // tree's own order is kept.
      if (type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER ||
          type == Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER) {
        OrderControllerChildren(children.devices);
      }
    }
  }

  // Runs without the engine lock, so other requests can get in between devices. The references
  // avoid changing any pointer's count.
  for (const DevicePtr& child : children.devices) AddDeviceSection(child, node, kind);

  // A closing update once the whole subtree of a top-level device is done. The flag is set only
  // when there is a reporter.
  if (reporter != nullptr && !hostSide && topLevel) {
    Core::EngineLock lock;
    ReportProgress();
  }
}

void CPellamGen::AddErrorsNode(const DevicePtr& device, const PropertyPtr& section) {
  // The node is attached even when the device has no messages, so a section built this way has an
  // errors node in either case.
  const PropertyPtr errors(new PropertyComposite("Errors"));
  AddDeviceMessages(device, errors);
  section->AddChild(errors);
}

namespace {

// Needs a reporter; its callers test for one first. The total is counted again because devices can
// appear while the tree is re-enumerated, and the processed count is sent as 0 since no device has
// been read yet. The reporter's answer is not used here; the walk asks again.
void UpdateReenumerationProgress(CPellamGen& generator, const Common::string& idList) {
  generator.numDevicesTotal = generator.CountReportDevices(GetDeviceTreeSnapshot(), idList);
  generator.reporter->UpdateProgress(generator.numTopLevelDevices, generator.numControllerDevicesProcessed,
                                     generator.numControllerDevicesTotal, generator.currentTopLevelDevice, 0,
                                     generator.numDevicesTotal, generator.currentDeviceName,
                                     generator.currentTopLevelDeviceId, generator.currentDeviceId);
}

}  // namespace

// A plain static callback, so the generator comes in through userData. That must be the object
// given to the predicate, as the cast is unchecked.
void CPellamGen::OnDiscoverTopLevel(const DevicePtr&, void* userData, const Common::string& idList) {
  CPellamGen& generator = *static_cast<CPellamGen*>(userData);
  if (generator.reporter != nullptr) UpdateReenumerationProgress(generator, idList);
}

void CPellamGen::OnDescend(const DevicePtr&, void* userData, const Common::string& idList) {
  CPellamGen& generator = *static_cast<CPellamGen*>(userData);
  if (generator.reporter != nullptr) UpdateReenumerationProgress(generator, idList);
}

void CPellamGen::OnEnterTopLevel(const DevicePtr& device, void* userData, const Common::string& idList) {
  CPellamGen& generator = *static_cast<CPellamGen*>(userData);
  // insert reports true only for a pointer not seen before, so a device entered twice is counted
  // once. This runs before the reporter test, so the counter is also right in a silent run.
  if (generator.m_enteredTopLevel.insert(device.Get()).second) ++generator.numTopLevelDevices;
  if (generator.reporter == nullptr) return;
  generator.numDevicesTotal = generator.CountReportDevices(GetDeviceTreeSnapshot(), idList);
  // The names are stored in the generator, so later updates from OnDescend show which top-level
  // device is being worked on.
  generator.currentTopLevelDevice = Unshared(GetReportDeviceName(device));
  generator.currentTopLevelDeviceId = Unshared(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
  generator.reporter->UpdateProgress(generator.numTopLevelDevices, generator.numControllerDevicesProcessed,
                                     generator.numControllerDevicesTotal, generator.currentTopLevelDevice, 0,
                                     generator.numDevicesTotal, generator.currentDeviceName,
                                     generator.currentTopLevelDeviceId, generator.currentDeviceId);
}

}  // namespace KORVCOMMON
