#pragma once
// The report generator: re-enumerates the selected top-level devices of the
// device tree snapshot, reads every report device's diagnostic data, walks
// each diagnostic tree into a section of the report tree and renders the
// tree in one report kind. One generator serves one report job, on the job's
// thread; it takes the engine lock around each device it collects.
//
// Its members live in three files: ReportGenerator.cpp (the object, the
// collection and the device order), DiagnosticWalk.cpp (diagnostic trees
// into report sections, device messages) and ExpandedMembers.cpp (members
// whose bits or per-drive entries the interpretation tables spelled out).

#include <cstdint>
#include <set>

#include "common/List.h"
#include "common/Pair.h"
#include "common/SharedPtr.h"
#include "common/Stream.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "core/Device.h"
#include "report/Property.h"
#include "report/ReportProgress.h"

namespace KORVCOMMON {

// The progress names a controller whose configuration data are being read
// by its name followed by this; the job gives that step in the reader's
// language (PellamReportHelper::GetProgressText).
inline constexpr char kReadingConfigurationSuffix[] = " (Getting RIS Data)";

// The snapshot root's children in report order (ReportDeviceOrder). The
// pointers share their counts with the engine's tree: keep the engine lock
// while the list lives.
Common::list<Common::shared_ptr<Core::Device>> GetTopLevelDeviceList(
    const Common::shared_ptr<Core::Device>& root);
// True when the first device may stay before the second: by port, box, bay.
bool ReportDeviceOrder(const Common::shared_ptr<Core::Device>& first,
                       const Common::shared_ptr<Core::Device>& second);

class CPellamGen {
 public:
  typedef Common::shared_ptr<Core::AttributeComposite> Node;
  typedef Common::shared_ptr<Property> PropertyPtr;
  typedef Common::shared_ptr<Core::Device> DevicePtr;

  CPellamGen(const Common::string& label, const Common::string& version);
  virtual ~CPellamGen();
  CPellamGen(const CPellamGen&) = delete;
  CPellamGen& operator=(const CPellamGen&) = delete;

  // ---- collection and rendering (ReportGenerator.cpp) ----

  // Writes the report of the kind over the devices the id list selects to
  // out, as it is rendered. With reuse, renders the tree an earlier Generate
  // built, without reading anything.
  void Generate(PellamReportKind kind, PellamStateReporter* reporter, bool reuse,
                const Common::string& idList, Common::OutputStream& out);
  // The same report as one text.
  Common::string Generate(PellamReportKind kind, PellamStateReporter* reporter, bool reuse,
                          const Common::string& idList);
  int32_t CountReportDevices(const DevicePtr& device, const Common::string& idList);
  void AddDeviceSection(const DevicePtr& device, const PropertyPtr& parent, PellamReportKind kind);

  // Called by the report's re-enumeration predicate; userData is the
  // generator.
  static void OnDiscoverTopLevel(const DevicePtr& device, void* userData, const Common::string& idList);
  static void OnEnterTopLevel(const DevicePtr& device, void* userData, const Common::string& idList);
  static void OnDescend(const DevicePtr& device, void* userData, const Common::string& idList);

  // ---- the diagnostic tree walk (DiagnosticWalk.cpp) ----

  void WalkNode(const Node& node, const PropertyPtr& parent);
  PropertyPtr MakeNodeProperty(const Node& node, bool withDeviceType);
  PropertyPtr WalkPlainNode(const Node& node, const PropertyPtr& parent);
  static Common::pair<Common::string, Core::AttributeValue> FindNodeAttribute(const Node& node,
                                                                              const Common::string& key);
  static bool IsFailedStructure(const Node& node);
  static bool HasIndexedBitPositions(const Node& node);
  static bool HasBitPositions(const Node& node);
  void WalkErrorLog(const Node& node, const PropertyPtr& parent);
  void AddHexDumpMember(const Node& node, const PropertyPtr& parent);
  void WalkFirstInstance(const Node& node, const PropertyPtr& parent);
  void AddPortInfoArray(const Node& node, const PropertyPtr& parent);
  void AddDeviceMessages(const DevicePtr& device, const PropertyPtr& errors);
  PropertyPtr AddMessageProperty(const DevicePtr& device, const PropertyPtr& errors,
                                 const Common::string& message, const Common::string& severity);

  // ---- expanded members (ExpandedMembers.cpp) ----

  PropertyPtr MakeMemberHeader(const Node& node);
  void AddMetaProperties(const Core::AttributeMap& attributes, const PropertyPtr& instance);
  void AddExpandedMember(const Node& node, const PropertyPtr& parent);
  void AddIndexedExpandedMember(const Node& node, const PropertyPtr& parent);
  DevicePtr FindAssociatedDevice(const Node& node);

  // ---- state ----

  // The device whose diagnostic trees are being walked.
  DevicePtr currentDevice;
  PellamStateReporter* reporter = nullptr;
  int32_t numTopLevelDevices = 0;
  int32_t numControllerDevicesProcessed = 0;
  int32_t numControllerDevicesTotal = 0;
  int32_t numDevicesTotal = 0;
  int32_t numDevicesProcessed = 0;
  Common::string currentTopLevelDevice;
  Common::string currentDeviceName;
  // Their unique ids, by which a reader names them in its language.
  Common::string currentTopLevelDeviceId;
  Common::string currentDeviceId;
  Common::string label;
  Common::string version;

 private:
  // A progress report: the reporter's answer, or true without one.
  bool ReportProgress();
  // The top-level devices the re-enumeration has entered: it descends once
  // per pass, and each counts once.
  std::set<const Core::Device*> m_enteredTopLevel;
  // The section's "Errors" node with the messages of the device and of every
  // device below it.
  void AddErrorsNode(const DevicePtr& device, const PropertyPtr& section);
};

// The device types a report covers, an SSD wear report reads, and a wear
// report shows as a placeholder section.
bool IsReportDeviceType(const Common::string& type);
bool IsWearReportDeviceType(const Common::string& type);
bool IsWearPlaceholderDeviceType(const Common::string& type);

}  // namespace KORVCOMMON
