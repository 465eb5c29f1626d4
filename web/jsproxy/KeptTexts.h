#pragma once
// What the tree writer keeps of the devices from one reply to the next, so
// that a reply writes again what an earlier one worked out instead of
// working it out afresh: each device's display list (the children it shows,
// with their types and unique ids), its presentation (its presenter's map,
// before its children's status is rolled into it, per language), the
// descriptions of its write operations as written (the capability
// statements, per charset unless they need no escape; each distinct text is
// held once, however many devices and operations share it), what holds back
// its tasks, and its whole property list as written (per language and kind
// of reply).
//
// What is kept depends on the device, its children, its parent, its
// controller, the engine's switches and the session's language, and on
// nothing else of the engine: every part of a device holds while nothing
// that the device shows may depend on changed since the part was made (the
// device's stamp, Core::Device::ShownChangeAt: a change of its controller's
// or storage system's subtree, or one that every device depends on), for
// the language and charset it was made in. The stamps move with every
// change of the tree, of a device's attributes and of the settings that
// "device.js" shows, so what is kept is what would be made afresh, and a
// change of one controller leaves what is kept of the others. A part that
// asked the device library anything while it was made (a description that
// sends a read, say) may say what the tree does not (selk/Library.h,
// DeviceCalls): it is not kept, and is made at every reply. Each
// operation's description is such a part on its own: the device's other
// descriptions are kept beside one made at every reply.
//
// A part is kept only when the device's stamp is not past the change number
// it was made at (asked with Generation() before it was made): one made
// while what it depends on changed is not kept. What is kept of a device is
// held by the device (Core::Device::KeptOfDevice) and goes with it; a
// device's parts are dropped together at the first use after its stamp
// moved.
//
// The running engine's (core/EngineState.h); used under the engine lock,
// on the request's thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "common/StringMapper.h"
#include "common/TextUtil.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "presenters/GuiPropertyMap.h"

namespace ZAVOWEBCORE {

// One write operation as a reply writes it: its name and its capability
// statements, whose root is "c1" (empty when it describes no argument), and
// whether it answers a preview with its plan (a property of the operation,
// the same for every operation of a name). Never changed once made.
struct OperationText {
  std::string name;
  std::string statements;
  bool hasPlan = false;
};
typedef std::shared_ptr<const OperationText> OperationTextPtr;

// A child a device shows, with what the writer reads of it first.
struct ShownChild {
  Core::Device* device = nullptr;
  Common::string type;
  Common::string id;
};
typedef std::shared_ptr<const std::vector<ShownChild>> ShownChildrenPtr;

typedef std::shared_ptr<const GuiPropertyMap> PresentationPtr;
typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;

// What is kept of one device. A part answered is held by the caller for as
// long as it needs it; nothing here changes it.
class KeptDevice : public Core::Device::Kept {
 public:
  // The display list, the SSD one with `ssd`, or null.
  ShownChildrenPtr Children(bool ssd) const { return m_children[ssd ? 1 : 0]; }
  // The presentation in the mapper's language, or null.
  PresentationPtr Presentation(const KORVCOMMON::StringMapper* mapper) const;
  // The property list as written ("n","v",... without a last comma: its
  // attributes, what its tasks say and its presentation with its
  // children's status rolled up) for the mapper and the kind of reply (the
  // writer's own number for its charset and mode), or null.
  std::shared_ptr<const std::string> Pairs(const KORVCOMMON::StringMapper* mapper, uint32_t kind) const;
  // The descriptions of its write operations written in the charset, in the
  // order of `operations` (the operations it lists now), or null when they
  // are not kept for exactly those operations. A null text is one made at
  // every reply. `everyCharset` says whether they read the same in every
  // charset.
  const std::vector<OperationTextPtr>* Descriptions(const std::vector<const Core::DeviceOperation*>& operations,
                                                   Common::ScriptCharset charset, bool& everyCharset) const;
  // What holds back its tasks: the line's text key (null for nothing) and
  // the holder's unique id; false when not kept.
  bool HeldBack(const char*& key, Common::string& holder) const;

 private:
  friend class KeptTexts;
  struct Described {
    int charset = -1;  // a ScriptCharset, or -1 for every one
    std::vector<const Core::DeviceOperation*> operations;
    std::vector<OperationTextPtr> texts;
  };
  struct Shown {
    MapperPtr mapper;  // held, so that no other mapper takes its address
    PresentationPtr properties;
  };
  struct Listed {
    MapperPtr mapper;
    uint32_t kind = 0;
    std::shared_ptr<const std::string> pairs;
  };

  uint64_t m_stamp = 0;  // the change number up to which every part holds
  uint64_t m_round = 0;  // the KeptTexts round it was kept in
  ShownChildrenPtr m_children[2];
  std::vector<Shown> m_shown;
  std::vector<Listed> m_listed;
  std::vector<Described> m_described;
  bool m_heldBackKept = false;
  const char* m_heldBackKey = nullptr;
  Common::string m_heldBackBy;
};

class KeptTexts {
 public:
  // The running engine's kept texts.
  static KeptTexts& Current();

  // The change number a part made from now on is made at.
  static uint64_t Generation();
  // Whether nothing that the device shows may depend on changed since the
  // change number `madeAt`.
  static bool Unchanged(const Core::Device& device, uint64_t madeAt);

  // What is kept of the device, or null (nothing, or it may have changed).
  const KeptDevice* Of(const Core::Device& device) const;

  // Each keeps one part of the device, made at madeAt.
  void KeepChildren(uint64_t madeAt, const Core::Device& device, bool ssd, ShownChildrenPtr children);
  void KeepPresentation(uint64_t madeAt, const Core::Device& device, const MapperPtr& mapper,
                        PresentationPtr properties);
  void KeepPairs(uint64_t madeAt, const Core::Device& device, const MapperPtr& mapper, uint32_t kind,
                 std::string_view pairs);
  // Null texts are made at every reply. `anyCharset` when no text needed
  // an escape, so that they read the same in every charset.
  void KeepDescriptions(uint64_t madeAt, const Core::Device& device,
                        std::vector<const Core::DeviceOperation*> operations, std::vector<OperationTextPtr> texts,
                        Common::ScriptCharset charset, bool anyCharset);
  void KeepHeldBack(uint64_t madeAt, const Core::Device& device, const char* key, const Common::string& holder);

  // The one text of that name and statements: equal texts are one object.
  OperationTextPtr Text(std::string_view name, std::string_view statements, bool hasPlan);

  // What is kept of the devices at and below `top` (in the child lists),
  // for tests and benchmarks.
  struct Counts {
    size_t devices = 0;
    size_t presentations = 0;
    size_t pairs = 0;         // property lists
    size_t descriptions = 0;  // device and charset lists
    size_t texts = 0;         // distinct operation texts (of every device)
  };
  Counts Count(const Core::Device& top) const;
  // Drops everything (tests compare a reply written from what is kept with
  // one written afresh).
  void Drop();

 private:
  // The device's parts to add to, or null when a part made at madeAt is not
  // kept.
  KeptDevice* Keeping(uint64_t madeAt, const Core::Device& device);
  // The texts no kept description refers to any more go, once the set has
  // doubled since it was last looked at.
  void ForgetUnusedTexts();

  // What devices kept in an earlier round (before a Drop) holds nothing.
  uint64_t m_round = 1;
  size_t m_textsAfterForgetting = 0;
  // The distinct texts, found by their name and statements.
  struct TextKey {
    std::string_view name;
    std::string_view statements;
  };
  struct TextHash {
    using is_transparent = void;
    size_t operator()(const TextKey& key) const;
    size_t operator()(const OperationTextPtr& text) const { return (*this)(TextKey{text->name, text->statements}); }
  };
  struct TextEqual {
    using is_transparent = void;
    static TextKey Key(const TextKey& key) { return key; }
    static TextKey Key(const OperationTextPtr& text) { return TextKey{text->name, text->statements}; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return Key(a).name == Key(b).name && Key(a).statements == Key(b).statements;
    }
  };
  std::unordered_set<OperationTextPtr, TextHash, TextEqual> m_texts;
};

}  // namespace ZAVOWEBCORE
