// A hand-built tree of every device class: unique ids, type texts, the
// visitor dispatch, forwarding of controller commands, leaves, child order,
// the root's self handle and tree copies.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/DeviceFactory.h"
#include "core/DeviceOperation.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/DiskExtent.h"
#include "schema/DriveCage.h"
#include "schema/DriveGroup.h"
#include "schema/ExternalArrayController.h"
#include "schema/FailedArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/Initiator.h"
#include "schema/LogicalDrive.h"
#include "schema/NonTessarDevices.h"
#include "schema/PairedController.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/RemoteVolume.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"
#include "schema/Visitors.h"
#include "tests/schema/support/SchemaTree.h"
#include "tests/support/OperationResults.h"

using ZavoTest::Succeeded;

namespace {

using namespace SchemaTest;

// Every device of the tree with the id and type it must have.
struct Expected {
  // The key under which the handle is kept in the map, and the name shown when a check fails.
  std::string name;
  std::string id;
  std::string type;
};

// Add fills the map and the list of expectations together, so each test can walk the list and
// fetch the device by its name. The root is kept apart and is in neither.
class DeviceTree : public ::testing::Test {
 protected:
  // Parents must be added before their children. They are looked up by name, and a map answers an
  // unknown name with a new empty handle instead of an error.
  void SetUp() override {
    root = MakeRoot();
    // The box has a memory of its own, so commands that reach its controller are not logged among
    // those of the local one.
    Add("storage system", root, new FakeStorageSystem(boxMemory, "CHASSIS1"), "SS:CHASSIS1",
        "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    Add("initiator", at["storage system"], new Schema::Initiator("W1"), "SS:CHASSIS1,I:W1",
        "ATTR_VALUE_TYPE_INITIATOR");
    Add("box controller", at["storage system"], new FakeArrayController(boxMemory, "K2"), "AC:K2",
        "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    // The array sits below the box controller but takes its prefix from the storage system, while
    // the controller's own id has no prefix at all.
    Add("box array", at["box controller"], NewArray(0, {1}), "SS:CHASSIS1,A:0", "ATTR_VALUE_TYPE_ARRAY");
    Add("box logical drive", at["box array"], NewLogicalDrive(3), "SS:CHASSIS1,LD:3",
        "ATTR_VALUE_TYPE_LOGICAL_DRIVE");

    // The last two numbers come back later as the limits for logical drives, 64, and physical
    // drives, 256.
    Add("controller", root, new FakeArrayController(memory, "K", 64, 256), "AC:K",
        "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    const DevicePtr controller = at["controller"];
    Add("array", controller, NewArray(2, {0}), "AC:K,A:2", "ATTR_VALUE_TYPE_ARRAY");
    Add("physical drive", controller, new Schema::PhysicalDrive(nullptr, 5, 0), "AC:K,PD:5",
        "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    Add("drive phy", at["physical drive"], new Schema::Phy(7), "AC:K,PD:5,PY:7", "ATTR_VALUE_TYPE_PHY");
    // Shares the number 5 with the physical drive above; the letters in front of the number keep
    // the two ids apart.
    Add("tape drive", controller, new Schema::TapeDrive(nullptr, 5), "AC:K,TD:5",
        "ATTR_VALUE_TYPE_TAPE_DRIVE");
    Add("enclosure", controller, new Schema::StorageEnclosure(0, "SN1", "ENC1", 0), "AC:K,SE:ENC1",
        "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
    // The first two numbers and the text are run together without separators: 1, 0 and "1I" give
    // "101I".
    Add("cage", at["enclosure"], new Schema::DriveCage(1, 0, "1I", DriveSet(16, {9})), "AC:K,DC:101I",
        "ATTR_VALUE_TYPE_DRIVE_CAGE");
    // A drive in a cage is named directly below the controller; neither the cage nor the enclosure
    // appears in its id. A phy, by contrast, extends the full id of the device it belongs to.
    Add("cage drive", at["cage"], new Schema::PhysicalDrive(nullptr, 9, 2), "AC:K,PD:9",
        "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
    Add("sep", at["enclosure"], new Schema::SEP(Target(&memory, {{6, 0x05}, {7, 0x41}})), "AC:K,S:5",
        "ATTR_VALUE_TYPE_SEP");
    // This target differs from the one of the device above only in byte 6, and the number in the
    // id follows it: 0x05 gives 5 and 0x02 gives 2.
    Add("expander", at["enclosure"], new Schema::Expander(Target(&memory, {{6, 0x02}, {7, 0x41}})),
        "AC:K,E:2", "ATTR_VALUE_TYPE_EXPANDER");
    Add("expander phy", at["expander"], new Schema::Phy(1), "AC:K,E:2,PY:1", "ATTR_VALUE_TYPE_PHY");
    Add("external controller", controller, new Schema::ExternalArrayController(Target(&memory, {{0, 5}})),
        "AC:K,EAC:5", "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER");
    Add("paired controller", controller, new Schema::PairedController(), "AC:K,PC:0",
        "ATTR_VALUE_TYPE_PAIRED_CONTROLLER");
    // The id is built from these four attributes, with bus, target and LUN run together as "012"
    // and the volume number after them. The controller adds no prefix.
    Schema::RemoteVolume* volume = new Schema::RemoteVolume();
    volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_BUS_ID", "0"));
    volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_TARGET_ID", "1"));
    volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_LUN_ID", "2"));
    volume->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_NUMBER", "4"));
    Add("remote volume", controller, volume, "RV:012,V:4", "ATTR_VALUE_TYPE_REMOTE_VOLUME");
    // Has the same number as the box's logical drive, so the ids differ only in their prefix. The
    // array above it is left out of the id.
    Add("logical drive", at["array"], NewLogicalDrive(3), "AC:K,LD:3", "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    const uint8_t one = 1;
    // Groups and extents extend the id of their logical drive. The mirror and parity groups both
    // have number 1 and are told apart by their letters.
    Add("mirror group", at["logical drive"], new Schema::MirrorGroup(one, Common::list<unsigned short>()),
        "AC:K,LD:3,MG:1", "ATTR_VALUE_TYPE_MIRROR_GROUP");
    Add("parity group", at["logical drive"], new Schema::ParityGroup(one, Common::list<unsigned short>()),
        "AC:K,LD:3,PG:1", "ATTR_VALUE_TYPE_PARITY_GROUP");
    Add("disk extent", at["logical drive"], new Schema::DiskExtent(2, 2048, 4096, "/mnt"), "AC:K,LD:3,DE:2",
        "ATTR_VALUE_TYPE_DISK_EXTENT");

    Add("failed controller", root, new Schema::FailedArrayController("7"), "FAC:7",
        "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER");
    Add("other controller", root, new Schema::NonTessarController(nullptr, "NT1"), "NONTSC:NT1",
        "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER");
    Schema::NonTessarPhysicalDrive* otherDrive = new Schema::NonTessarPhysicalDrive(nullptr);
    // The id consists of this key behind the type letters, without the parent controller's id.
    otherDrive->SetIdentityKey("D1");
    Add("other drive", at["other controller"], otherDrive, "NONTSPD:D1",
        "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE");
    Schema::HostBusAdapter* adapter = new Schema::HostBusAdapter(nullptr);
    adapter->SetAttribute(Core::Attribute("ATTR_NAME_WWN_PORT", "5001"));
    Add("adapter", root, adapter, "HBA:5001", "ATTR_VALUE_TYPE_HBA");
    // An adapter serves as the prefix for its enclosure just as a local controller does for its
    // own.
    Add("adapter enclosure", at["adapter"], new Schema::StorageEnclosure(1, "", "HBAENC", 0),
        "HBA:5001,SE:HBAENC", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  }

  // Attaches the device and records what is expected of it in one step, so that no device in the
  // map is missing from the checks.
  void Add(const std::string& name, const DevicePtr& parent, Core::Device* device, const std::string& id,
           const std::string& type) {
    at[name] = Attach(parent, device);
    expected.push_back(Expected{name, id, type});
  }

  // Both memories are declared before the handles and are therefore destroyed after the devices
  // built on them.
  ControllerMemory memory;
  ControllerMemory boxMemory;
  DevicePtr root;
  std::map<std::string, DevicePtr> at;
  std::vector<Expected> expected;
};

TEST_F(DeviceTree, EveryClassHasItsUniqueIdAndTypeText) {
  EXPECT_EQ(std::string("ATTR_VALUE_TYPE_MOD_ROOT"), root->GetValueString("ATTR_NAME_TYPE").CStr());
  // Only the start of the root's id is checked, because the rest depends on how many roots the
  // process made before.
  EXPECT_EQ(0, std::string(root->GetUniqueId().CStr()).rfind("MR:", 0));
  // Guards the loop below: with an empty or shortened list it would pass without checking
  // anything. A device added to the tree has to be counted here.
  ASSERT_EQ(28u, expected.size());
  for (const Expected& device : expected) {
    SCOPED_TRACE(device.name);
    const DevicePtr& held = at[device.name];
    EXPECT_TRUE(held->HasParent());
    // The id is read both through its own method and as an attribute, and the two must agree.
    EXPECT_EQ(device.id, held->GetUniqueId().CStr());
    EXPECT_EQ(device.id, held->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
    EXPECT_EQ(device.type, held->GetValueString("ATTR_NAME_TYPE").CStr());
  }
}

// Records which class's visitor each device reached.
class EveryClassOperation : public Core::DeviceOperation,
                            public Schema::VisitorDezOraz,
                            public Schema::VisitorStorageSystem,
                            public Schema::VisitorArrayController,
                            public Schema::VisitorFailedArrayController,
                            public Schema::VisitorNonTessarController,
                            public Schema::VisitorHostBusAdapter,
                            public Schema::VisitorExternalArrayController,
                            public Schema::VisitorPairedController,
                            public Schema::VisitorInitiator,
                            public Schema::VisitorRemoteVolume,
                            public Schema::VisitorArray,
                            public Schema::VisitorLogicalDrive,
                            public Schema::VisitorMirrorGroup,
                            public Schema::VisitorParityGroup,
                            public Schema::VisitorDiskExtent,
                            public Schema::VisitorPhysicalDrive,
                            public Schema::VisitorNonTessarPhysicalDrive,
                            public Schema::VisitorTapeDrive,
                            public Schema::VisitorStorageEnclosure,
                            public Schema::VisitorDriveCage,
                            public Schema::VisitorSEP,
                            public Schema::VisitorExpander,
                            public Schema::VisitorPhy {
 public:
  EveryClassOperation() : Core::DeviceOperation(0) {}
  using Core::VisitorDevice::Visit;
#define VISIT(Class)                                                 \
  Core::OperationReturn Visit(Schema::Class&) override {             \
    Core::OperationReturn result;                                    \
    result.SetAttribute(Core::Attribute("ATTR_NAME_CLASS", #Class)); \
    return result;                                                   \
  }
  VISIT(DezOraz)
  VISIT(StorageSystem)
  VISIT(ArrayController)
  VISIT(FailedArrayController)
  VISIT(NonTessarController)
  VISIT(HostBusAdapter)
  VISIT(ExternalArrayController)
  VISIT(PairedController)
  VISIT(Initiator)
  VISIT(RemoteVolume)
  VISIT(Array)
  VISIT(LogicalDrive)
  VISIT(MirrorGroup)
  VISIT(ParityGroup)
  VISIT(DiskExtent)
  VISIT(PhysicalDrive)
  VISIT(NonTessarPhysicalDrive)
  VISIT(TapeDrive)
  VISIT(StorageEnclosure)
  VISIT(DriveCage)
  VISIT(SEP)
  VISIT(Expander)
  VISIT(Phy)
#undef VISIT

 private:
  Common::string pNameImpl() const override { return "OPERATION_TEST_EVERY_CLASS"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

// Runs on arrays only.
class ArrayOnlyOperation : public Core::DeviceOperation, public Schema::VisitorArray {
 public:
  // The using line after this constructor is needed because the Visit for arrays would otherwise
  // hide the overloads inherited from the base.
  ArrayOnlyOperation() : Core::DeviceOperation(0) {}
  using Core::VisitorDevice::Visit;
  // Leaves a mark on the array, so that a test can tell a visit that really ran from a mere report
  // of success.
  Core::OperationReturn Visit(Schema::Array& array) override {
    array.SetAttribute(Core::Attribute("ATTR_NAME_TOUCHED", "yes"));
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_TEST_ARRAY_ONLY"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

TEST_F(DeviceTree, EachClassDispatchesToItsOwnVisitor) {
  // Keyed by the names given to Add. The loop reads it with at(), which throws for an unknown
  // name, so a new device without an entry here makes the test fail.
  const std::map<std::string, std::string> classOf = {
      {"storage system", "StorageSystem"},
      {"initiator", "Initiator"},
      {"box controller", "ArrayController"},
      {"box array", "Array"},
      {"box logical drive", "LogicalDrive"},
      {"controller", "ArrayController"},
      {"array", "Array"},
      {"physical drive", "PhysicalDrive"},
      {"drive phy", "Phy"},
      {"tape drive", "TapeDrive"},
      {"enclosure", "StorageEnclosure"},
      {"cage", "DriveCage"},
      {"cage drive", "PhysicalDrive"},
      {"sep", "SEP"},
      {"expander", "Expander"},
      {"expander phy", "Phy"},
      {"external controller", "ExternalArrayController"},
      {"paired controller", "PairedController"},
      {"remote volume", "RemoteVolume"},
      {"logical drive", "LogicalDrive"},
      {"mirror group", "MirrorGroup"},
      {"parity group", "ParityGroup"},
      {"disk extent", "DiskExtent"},
      {"failed controller", "FailedArrayController"},
      {"other controller", "NonTessarController"},
      {"other drive", "NonTessarPhysicalDrive"},
      {"adapter", "HostBusAdapter"},
      {"adapter enclosure", "StorageEnclosure"},
  };
  Common::shared_ptr<Core::DeviceOperation> every(new EveryClassOperation());
  // The root is not in the list of expectations and is checked on its own.
  EXPECT_EQ(std::string("DezOraz"), root->Perform(every).GetValueString("ATTR_NAME_CLASS").CStr());
  for (const Expected& device : expected) {
    SCOPED_TRACE(device.name);
    const Core::OperationReturn result = at[device.name]->Perform(every);
    EXPECT_THAT(result, Succeeded());
    EXPECT_EQ(classOf.at(device.name), result.GetValueString("ATTR_NAME_CLASS").CStr());
  }
}

// Only the two arrays may report success and carry the mark. Every other device must answer that
// the operation is not reachable there and stay unchanged, so a wrong dispatch shows up in the
// status, the mark or both.
TEST_F(DeviceTree, AnOperationThatDoesNotVisitAClassIsNotReachableThere) {
  Common::shared_ptr<Core::DeviceOperation> arrays(new ArrayOnlyOperation());
  for (const Expected& device : expected) {
    SCOPED_TRACE(device.name);
    const Core::OperationReturn result = at[device.name]->Perform(arrays);
    const bool isArray = device.type == "ATTR_VALUE_TYPE_ARRAY";
    EXPECT_EQ(isArray ? "ATTR_VALUE_STATUS_SUCCESS" : "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE",
              std::string(result.GetValueString("ATTR_NAME_STATUS").CStr()));
    EXPECT_EQ(isArray, at[device.name]->HasAttribute("ATTR_NAME_TOUCHED"));
  }
}

// A device without a transport passes the call to its parent until one can take it. The cage drive
// gets its answers through the cage and the enclosure from the local controller.
TEST_F(DeviceTree, ControllerCommandsClimbToTheNearestTransport) {
  BMICDevice* cageDrive = dynamic_cast<BMICDevice*>(at["cage drive"].Get());
  BMICDevice* logicalDrive = dynamic_cast<BMICDevice*>(at["logical drive"].Get());
  BMICDevice* boxDrive = dynamic_cast<BMICDevice*>(at["box logical drive"].Get());
  ASSERT_NE(nullptr, cageDrive);
  EXPECT_EQ(256, cageDrive->GetMaxPhysicalDrives());
  EXPECT_EQ(64, logicalDrive->GetMaxLogicalDrives());
  // The box's drive reaches the box controller, not the storage system.
  EXPECT_EQ(0, boxDrive->GetFlag());

  // The size is set through the logical drive but kept by the controller, so it can be read there
  // and also from a drive in another branch of the tree.
  logicalDrive->SetTransferSize(0x50, 1024);
  EXPECT_EQ(1024u, dynamic_cast<BMICDevice*>(at["controller"].Get())->GetTransferSize(0x50));
  EXPECT_EQ(1024u, cageDrive->GetTransferSize(0x50));

  BmicRequest request;
  request.opcode = 0x11;
  _IDENTIFY_CONTROLLER reply{};
  request.data = &reply;
  // The request only points to the reply, so the reply has to stay in place until the command has
  // been sent.
  request.length = sizeof(reply);
  EXPECT_TRUE(cageDrive->Send(request));
  // Exactly one entry shows that the command arrived once, however many levels it climbed, and
  // that the questions about limits and transfer sizes sent none.
  ASSERT_EQ(1u, memory.log.size());
  EXPECT_EQ(0x11, memory.log[0].opcode);

  // Under the root nothing takes controller commands.
  DevicePtr stray = Attach(root, new Schema::PairedController());
  BMICDevice* strayBmic = dynamic_cast<BMICDevice*>(stray.Get());
  // With no transport on the way up, a limit reads as zero and a command reports failure. The log,
  // still at one entry, shows that the command did not stray to the local controller.
  EXPECT_EQ(0, strayBmic->GetMaxPhysicalDrives());
  EXPECT_FALSE(strayBmic->Send(request));
  EXPECT_EQ(1u, memory.log.size());
}

// A refused child must be left untouched: AddDevice returns false, the child has no parent and the
// leaf still lists no children.
TEST_F(DeviceTree, LeavesTakeNoChildren) {
  for (const char* leaf : {"initiator", "drive phy", "tape drive", "external controller", "remote volume",
                           "mirror group", "parity group", "disk extent", "failed controller"}) {
    SCOPED_TRACE(leaf);
    // Made anew for each leaf, so that a leaf which wrongly accepted it can't spoil the check of
    // the next one.
    DevicePtr child(new Schema::Phy(9));
    EXPECT_FALSE(at[leaf]->AddDevice(child));
    EXPECT_FALSE(child->HasParent());
    EXPECT_TRUE(at[leaf]->ChildrenBegin() == at[leaf]->ChildrenEnd());
  }
}

// Arrays and other devices are attached in turn: drive, array, enclosure, array, tape. The others
// must end up before the first array, with the order of attachment kept within each group.
TEST_F(DeviceTree, ControllerKeepsItsArraysLast) {
  ControllerMemory local;
  DevicePtr controller = Attach(root, new FakeArrayController(local, "ORDER"));
  DevicePtr drive = Attach(controller, new Schema::PhysicalDrive(nullptr, 1, 2));
  DevicePtr first = Attach(controller, NewArray(0, {1}));
  DevicePtr enclosure = Attach(controller, new Schema::StorageEnclosure(0, "", "E", 0));
  DevicePtr second = Attach(controller, NewArray(1, {2}));
  DevicePtr tape = Attach(controller, new Schema::TapeDrive(nullptr, 3));
  std::vector<Core::Device*> order;
  for (Core::DeviceList::iterator it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it) {
    // Collects addresses rather than ids, so the comparison is about the very objects attached
    // above.
    order.push_back(it->Get());
  }
  EXPECT_EQ((std::vector<Core::Device*>{drive.Get(), enclosure.Get(), tape.Get(), first.Get(), second.Get()}),
            order);
}

TEST_F(DeviceTree, TreeCopiesKeepIdentitiesAndEachStorageSystemKeepsItsOwnLock) {
  // Copies the root with everything below it. The copies are new objects that keep their ids,
  // which is why a copy and its original count as the same device in both directions.
  DevicePtr copy = root->CloneTree();
  ASSERT_NE(nullptr, copy.Get());
  EXPECT_TRUE(copy->IsSameDevice(*root));
  EXPECT_TRUE(root->IsSameDevice(*copy));
  EXPECT_EQ(root->GetValueString("ATTR_NAME_CAIRNMOD_VERSION"),
            copy->GetValueString("ATTR_NAME_CAIRNMOD_VERSION"));

  // The handles in the map still lead to the original devices, so the copies have to be searched
  // for among the children of the copied root.
  DevicePtr system;
  DevicePtr controller;
  for (Core::DeviceList::iterator it = copy->ChildrenBegin(); it != copy->ChildrenEnd(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM")) system = *it;
    if ((*it)->GetUniqueId() == "AC:K") controller = *it;
  }
  ASSERT_NE(nullptr, system.Get());
  ASSERT_NE(nullptr, controller.Get());
  // A storage system has a lock of its own and shares it with the devices below it, while a local
  // controller uses the root's lock. The copy has to follow the same rule as the original, which
  // is checked last.
  EXPECT_NE(copy->GetMutex().Get(), system->GetMutex().Get());
  EXPECT_EQ(copy->GetMutex().Get(), controller->GetMutex().Get());
  // The first child of the copied system must share the system's lock and not the root's.
  EXPECT_EQ(system->GetMutex().Get(), (*system->ChildrenBegin())->GetMutex().Get());
  EXPECT_EQ(at["storage system"]->GetMutex().Get(), at["initiator"]->GetMutex().Get());
  EXPECT_NE(root->GetMutex().Get(), at["storage system"]->GetMutex().Get());
}

// The root is never deleted by hand: the handles from GetSelf own it, and it goes with the last of
// them. The bare pointer may be used only while such a handle is held.
TEST(Root, OwnsItselfThroughItsSelfHandle) {
  Schema::DezOraz* made = new Schema::DezOraz();
  DevicePtr first = made->GetSelf();
  // A count of one means that the root does not hold a counted handle to itself, which would keep
  // it alive for good.
  EXPECT_EQ(1, first.ReferenceCount());
  {
    DevicePtr second = made->GetSelf();
    DevicePtr third = made->GetSelf();
    EXPECT_EQ(first.Get(), third.Get());
    // All handles share one count, so two more make three, and the end of the block brings it back
    // to one.
    EXPECT_EQ(3, first.ReferenceCount());
  }
  EXPECT_EQ(1, first.ReferenceCount());
  EXPECT_EQ(std::string("6.2.25.0"), first->GetValueString("ATTR_NAME_CAIRNMOD_VERSION").CStr());

  // Each new root takes the next counter value; a copy keeps the original's.
  DevicePtr next = MakeRoot();
  EXPECT_NE(first->GetUniqueId(), next->GetUniqueId());
  EXPECT_FALSE(first->IsSameDevice(*next));
  // The copy is an object of its own with its own count. Being the same device is therefore a
  // matter of the id and not of the address.
  DevicePtr copy = first->Clone();
  EXPECT_EQ(1, copy.ReferenceCount());
  EXPECT_EQ(first->GetUniqueId(), copy->GetUniqueId());
  EXPECT_TRUE(copy->IsSameDevice(*first));
  EXPECT_FALSE(first->IsSameDevice(Schema::PairedController()));
}

TEST(Root, TheFactoryMakesTheRootOnce) {
  // Tells the factory which root to make, so it has to come before the factory is asked for one.
  Schema::DezOraz::InstallAsRoot();
  Core::DeviceFactory factory;
  DevicePtr root = factory.GetRootDevice();
  ASSERT_NE(nullptr, root.Get());
  EXPECT_TRUE(root->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT"));
  // The count is only compared with itself later, because the factory may hold handles of its own.
  const int32_t count = root.ReferenceCount();
  DevicePtr again = root->GetSelf();
  // The handle returned here is a temporary and is gone by the next line, so only the one from
  // GetSelf adds to the count. A second root would show as a different address.
  EXPECT_EQ(root.Get(), factory.GetRootDevice().Get());
  EXPECT_EQ(count + 1, root.ReferenceCount());
}

}  // namespace
