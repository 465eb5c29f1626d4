#pragma once
// The device tree writer of "device.js": devices as JavaScript statements,
// each device an object "dN" of class Device with its attributes, its
// interface property map (from its presenter, with the children's status
// rolled up), its listed operations with their argument descriptions and its
// children in display order, attached with "AC". An entry of the property
// map named as an attribute stands for that attribute. Every name and value
// goes through the script escaper, so the browser's objects hold the tree's
// texts byte for byte.
//
// An operation is written once per reply, as "pN" (its name and its
// capability statements): each device that lists the same operation with the
// same description refers to it ("dN.AO(pN)"). What the writer works out of
// a device (its display list, presentation, operations' descriptions and
// property list) is kept from one reply to the next while nothing it depends
// on changed (web/jsproxy/KeptTexts.h), and written again from what was kept.
//
// One writer serves one reply: it collects the reply in a buffer that it
// appends to the stream a few tens of kilobytes at a time, between devices
// and operations, and the rest when it is destroyed; nothing else may write
// to the stream meanwhile. Runs on the request's thread under
// the engine lock and reads the tree without device locks of its own; the
// process-wide name sets are filled on first use.

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/SharedPtr.h"
#include "common/StringMapper.h"
#include "common/TextUtil.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "presenters/DevicePresenter.h"
#include "web/jsproxy/KeptTexts.h"
#include "web/jsproxy/ScriptBuffer.h"

namespace ZAVOWEBCORE {

class StorageJSProxy : public Core::AttributePublisher {
 public:
  typedef Common::shared_ptr<Core::Device> DevicePtr;
  typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;
  typedef Common::shared_ptr<CDevicePresenter> PresenterPtr;

  // Tested as bits; a tree gets exactly one.
  enum EnWriteMode : int32_t {
    FULL = 0,
    NO_OPERATIONS = 0x1,
    NO_ATTRIBUTES = 0x10,
    SSD_ONLY = 0x100,
    HEADERS_ONLY = 0x1000,
  };

  // Values are escaped for a reply in the charset (double-byte characters
  // pass together; web/ScriptEscape.h).
  explicit StorageJSProxy(std::ostream& out,
                          Common::ScriptCharset charset = Common::ScriptCharset::kSingleByte);
  // Appends what was written to the stream.
  ~StorageJSProxy() override;
  StorageJSProxy(const StorageJSProxy&) = delete;
  StorageJSProxy& operator=(const StorageJSProxy&) = delete;

  // What the writer holds before it appends to the stream: a buffer of this
  // size stays in the processor's nearer caches, where a whole reply of a
  // large estate (megabytes) would be written to memory and read back.
  static constexpr size_t kFlushAt = size_t{1} << 16;

  // "var ar=new Array();"
  void BeginDeviceArray();
  // From here on the reply holds each device once, for replies of several
  // trees: a device written before, named again as a tree's top or met as a
  // child, stands by its first variable ("ar[i]=dN;", "AC(dN)"), its
  // children as first written.
  void WriteEachDeviceOnce() { m_eachDeviceOnce = true; }
  // One tree whose top device is the given one; depth levels below it are
  // written (negative: no limit), though the whole subtree is visited for
  // the status roll-up. With append, "ar[i]=dN;" follows.
  void WriteTree(const DevicePtr& device, const MapperPtr& mapper, int32_t depth, EnWriteMode mode,
                 bool append);

  // The presenter of the device's type; the base presenter for other types.
  static PresenterPtr CreatePresenter(const DevicePtr& device, const MapperPtr& mapper);

  // Whether the page offers the write operation of this name where its
  // filter allows it: the tree lists only these, and a write's plan says
  // only these held back (a task never offered is not taken away).
  static bool OffersOperation(const Common::string& name);

  // A variable's name ("d12", "c7"), held without an allocation; its whole
  // buffer may be copied, the bytes past the name included.
  class Variable {
   public:
    static constexpr size_t kRoom = 16;

    Variable() = default;
    Variable(char letter, int32_t number);
    operator std::string_view() const { return std::string_view(m_text, m_size); }
    bool empty() const { return m_size == 0; }
    const char* data() const { return m_text; }
    size_t size() const { return m_size; }

   private:
    char m_text[kRoom] = {};
    uint8_t m_size = 0;
  };

 private:
  // The same for a device of the type.
  static PresenterPtr CreatePresenter(const DevicePtr& device, const MapperPtr& mapper,
                                      const Common::string& type);

  typedef std::shared_ptr<const GuiPropertyMap> ShownPtr;

  // A device's property map as the writer holds it: the presentation kept
  // or made, and a copy of its own once a child's status changes it.
  class Shown {
   public:
    explicit Shown(ShownPtr map) : m_map(std::move(map)) {}
    const GuiPropertyMap& Map() const { return *m_map; }
    const ShownPtr& Shared() const { return m_map; }
    void RollUp(const GuiPropertyMap& child);

   private:
    ShownPtr m_map;
    std::shared_ptr<GuiPropertyMap> m_own;
  };

  // The device's presentation in the mapper's language: kept, or made by
  // its presenter (and kept). The device is of the type.
  ShownPtr Present(const DevicePtr& device, const MapperPtr& mapper, const Common::string& type);
  // The children the device shows in this reply's mode: kept, or made (and
  // kept).
  ShownChildrenPtr ChildrenOf(const DevicePtr& device);

  // The device is of the type. Its property map, the children's status
  // rolled up, goes into *shown when asked (a parent that writes its own
  // property list anew rolls it up). `id` is its unique id when known.
  void WriteDevice(const DevicePtr& device, const MapperPtr& mapper, const Variable& variable, Shown* shown,
                   const Common::string& type, const Common::string* id = nullptr);
  // The device's attributes, but those its presenter's map shows in their
  // place (an entry named as the attribute).
  void WriteAttributes(const DevicePtr& device, const MapperPtr& mapper, std::string_view type,
                       const GuiPropertyMap& properties, ScriptBuffer& pairs);
  // The device's write operations, when its reply lists them (an
  // operation written once, each device referring to it): answers whether
  // it lists them.
  bool WriteOperations(const DevicePtr& device, std::string_view type, const Variable& variable);
  // What the device's tasks say among its properties (written after its
  // attributes when it lists its operations).
  void AppendOperationPairs(const DevicePtr& device, ScriptBuffer& pairs);
  // The texts of the operations as kept, or made (and kept).
  const std::vector<OperationTextPtr>& Describe(const DevicePtr& device,
                                                const std::vector<Core::DeviceOperation*>& operations);
  // The operation's text: its capability statements with the root "c1".
  OperationTextPtr DescribeOne(const DevicePtr& device, Core::DeviceOperation& operation);
  // "dN.AO(pM);", with pM written first when this reply has not yet.
  void WriteOperation(const Variable& device, const OperationTextPtr& text);
  // "GUI_NAME_TASKS_HELD_BACK" (the line's text key: another transformation
  // waits, tasks wait for the transformation to end, or transformations wait
  // for a rebuild) and "GUI_NAME_TASKS_HELD_BACK_BY" (the unique id of the
  // array that transforms or the logical drive that rebuilds), when that
  // holds back one of the device's tasks; nothing otherwise.
  void AppendHeldBack(const DevicePtr& device, ScriptBuffer& pairs);
  void WriteCapability(Core::Capability& node, const Variable& variable, ScriptBuffer& out);
  void AppendMultiDomainPaths(const Core::AttributeValue& paths, const MapperPtr& mapper,
                              ScriptBuffer& pairs);

  Variable NewDeviceVariable();
  Variable NewCapabilityVariable();
  Variable NewOperationVariable();
  bool IsBeyondDepth() const { return m_depth >= 0 && m_level > m_depth; }
  // The device library's calls (selk/Library.h, DeviceCalls) but those made
  // while operations were described: what a property list may have used.
  uint64_t ShownCalls() const;
  // Appends the buffer to the stream once it holds enough to be worth it.
  void FlushFilled() {
    if (m_out.size() >= kFlushAt) Flush();
  }
  void Flush();

  // Appends the text escaped for a script string.
  void Escaped(ScriptBuffer& out, std::string_view text);
  // "var v=new C();" and "o.m(a);", with the class and method names literals.
  template <class Object, size_t N>
  void Declare(const Object& variable, const char (&className)[N]);
  template <class Object, size_t N, class Argument>
  void Call(const Object& object, const char (&method)[N], const Argument& argument);
  void SetOne(std::string_view object, std::string_view method, std::string_view name,
              std::string_view value);
  void SetList(std::string_view object, ScriptBuffer& pairs);
  // The same for a list without its last comma.
  void SetList(std::string_view object, std::string_view pairs);
  void AppendPair(ScriptBuffer& pairs, std::string_view name, std::string_view value);
  void AppendPair(ScriptBuffer& pairs, const Common::string& name, const Common::string& value);

  int32_t m_deviceCounter = 0;
  int32_t m_arrayIndex = 0;
  int32_t m_capabilityCounter = 0;
  int32_t m_operationCounter = 0;
  std::ostream& m_stream;
  int32_t m_level = 0;
  int32_t m_depth = 0;
  EnWriteMode m_mode = FULL;
  Common::ScriptCharset m_charset;
  ScriptBuffer m_out;
  std::string m_escaped;  // room for a text being escaped
  bool m_escapedAny = false;  // a text written needed an escape
  uint64_t m_describingCalls = 0;  // the device library's calls made by descriptions
  KeptTexts& m_kept;
  // The operations this reply has written, by their text.
  std::unordered_map<const OperationText*, Variable> m_operations;
  std::vector<OperationTextPtr> m_writtenTexts;  // the keys of m_operations
  // Scratch lists of a device's operations and their texts.
  std::vector<Core::DeviceOperation*> m_listed;
  std::vector<const Core::DeviceOperation*> m_listedKeys;
  std::vector<OperationTextPtr> m_described;
  std::vector<OperationTextPtr> m_keeping;    // what is kept of them
  std::vector<OperationTextPtr> m_keptBefore;  // what was kept of them
  ScriptBuffer m_statements;
  // The pairs of the devices being written, one per level of the walk (a
  // device's pairs wait for its children).
  std::deque<ScriptBuffer> m_devicePairs;
  size_t m_deviceNesting = 0;

  // A written physical or tape drive (with WriteEachDeviceOnce, any
  // device), by unique id: its variable and, when it took no status from
  // children (with WriteEachDeviceOnce, always), its property map, which
  // stands for the device where it is met again.
  struct WrittenDrive {
    std::string variable;
    ShownPtr shown;
    const KORVCOMMON::StringMapper* mapper = nullptr;
  };
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>()(id); }
  };
  std::unordered_map<std::string, WrittenDrive, IdHash, std::equal_to<>> m_writtenDrives;
  bool m_eachDeviceOnce = false;
};

}  // namespace ZAVOWEBCORE
