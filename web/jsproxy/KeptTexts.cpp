#include "web/jsproxy/KeptTexts.h"

#include <utility>

#include "core/EngineState.h"

namespace ZAVOWEBCORE {

PresentationPtr KeptDevice::Presentation(const KORVCOMMON::StringMapper* mapper) const {
  for (const Shown& shown : m_shown) {
    if (shown.mapper.Get() == mapper) return shown.properties;
  }
  return nullptr;
}

std::shared_ptr<const std::string> KeptDevice::Pairs(const KORVCOMMON::StringMapper* mapper,
                                                     uint32_t kind) const {
  for (const Listed& listed : m_listed) {
    if (listed.mapper.Get() == mapper && listed.kind == kind) return listed.pairs;
  }
  return nullptr;
}

const std::vector<OperationTextPtr>* KeptDevice::Descriptions(
    const std::vector<const Core::DeviceOperation*>& operations, Common::ScriptCharset charset,
    bool& everyCharset) const {
  for (const Described& described : m_described) {
    if (described.charset >= 0 && described.charset != static_cast<int>(charset)) continue;
    everyCharset = described.charset < 0;
    return described.operations == operations ? &described.texts : nullptr;
  }
  return nullptr;
}

bool KeptDevice::HeldBack(const char*& key, Common::string& holder) const {
  if (!m_heldBackKept) return false;
  key = m_heldBackKey;
  holder = m_heldBackBy;
  return true;
}

namespace {

const Core::EngineState::PartKind kKeptTexts;

}  // namespace

KeptTexts& KeptTexts::Current() { return Core::EngineState::Current().Part<KeptTexts>(kKeptTexts); }

uint64_t KeptTexts::Generation() { return Core::EngineState::Current().ChangeNumber(); }

bool KeptTexts::Unchanged(const Core::Device& device, uint64_t madeAt) { return device.ShownChangeAt() <= madeAt; }

void KeptTexts::Drop() {
  ++m_round;
  m_texts.clear();
  m_textsAfterForgetting = 0;
}

// Only a device of the tree the pages see is kept: the stamps move for its
// changes alone, so what was worked out from any other (a snapshot, a
// report's copy, a device not yet attached) could be stale at the same
// number.
const KeptDevice* KeptTexts::Of(const Core::Device& device) const {
  if (!device.IsInTree()) return nullptr;
  const KeptDevice* kept = static_cast<const KeptDevice*>(device.KeptOfDevice().get());
  if (kept == nullptr || kept->m_round != m_round || device.ShownChangeAt() > kept->m_stamp) return nullptr;
  return kept;
}

KeptDevice* KeptTexts::Keeping(uint64_t madeAt, const Core::Device& device) {
  if (!device.IsInTree()) return nullptr;
  const uint64_t changedAt = device.ShownChangeAt();
  if (changedAt > madeAt) return nullptr;
  // What the device kept before a change it may depend on goes, but the
  // distinct texts stay, since a text is found by what it says, and the
  // reply being written refers to them.
  std::unique_ptr<Core::Device::Kept>& held = device.KeptOfDevice();
  KeptDevice* kept = static_cast<KeptDevice*>(held.get());
  if (kept == nullptr || kept->m_round != m_round || changedAt > kept->m_stamp) {
    held = std::make_unique<KeptDevice>();
    kept = static_cast<KeptDevice*>(held.get());
    kept->m_round = m_round;
  }
  // Nothing it depends on changed up to now: every part it holds holds.
  kept->m_stamp = Generation();
  return kept;
}

void KeptTexts::KeepChildren(uint64_t madeAt, const Core::Device& device, bool ssd, ShownChildrenPtr children) {
  if (KeptDevice* kept = Keeping(madeAt, device)) kept->m_children[ssd ? 1 : 0] = std::move(children);
}

void KeptTexts::KeepPresentation(uint64_t madeAt, const Core::Device& device, const MapperPtr& mapper,
                                 PresentationPtr properties) {
  KeptDevice* kept = Keeping(madeAt, device);
  if (kept == nullptr) return;
  for (KeptDevice::Shown& shown : kept->m_shown) {
    if (shown.mapper.Get() == mapper.Get()) {
      shown.properties = std::move(properties);
      return;
    }
  }
  kept->m_shown.push_back(KeptDevice::Shown{mapper, std::move(properties)});
}

void KeptTexts::KeepPairs(uint64_t madeAt, const Core::Device& device, const MapperPtr& mapper, uint32_t kind,
                          std::string_view pairs) {
  KeptDevice* kept = Keeping(madeAt, device);
  if (kept == nullptr) return;
  auto made = std::make_shared<const std::string>(pairs);
  for (KeptDevice::Listed& listed : kept->m_listed) {
    if (listed.mapper.Get() == mapper.Get() && listed.kind == kind) {
      listed.pairs = std::move(made);
      return;
    }
  }
  kept->m_listed.push_back(KeptDevice::Listed{mapper, kind, std::move(made)});
}

void KeptTexts::KeepDescriptions(uint64_t madeAt, const Core::Device& device,
                                 std::vector<const Core::DeviceOperation*> operations,
                                 std::vector<OperationTextPtr> texts, Common::ScriptCharset charset,
                                 bool anyCharset) {
  KeptDevice* kept = Keeping(madeAt, device);
  if (kept == nullptr) return;
  const int keptCharset = anyCharset ? -1 : static_cast<int>(charset);
  // One list per charset: the one for every charset replaces all.
  std::vector<KeptDevice::Described>& described = kept->m_described;
  for (size_t i = 0; i < described.size();) {
    if (anyCharset || described[i].charset < 0 || described[i].charset == keptCharset) {
      described.erase(described.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  described.push_back(KeptDevice::Described{keptCharset, std::move(operations), std::move(texts)});
}

void KeptTexts::KeepHeldBack(uint64_t madeAt, const Core::Device& device, const char* key,
                             const Common::string& holder) {
  KeptDevice* kept = Keeping(madeAt, device);
  if (kept == nullptr) return;
  kept->m_heldBackKept = true;
  kept->m_heldBackKey = key;
  kept->m_heldBackBy = holder;
}

size_t KeptTexts::TextHash::operator()(const TextKey& key) const {
  return std::hash<std::string_view>()(key.statements) * 31 + std::hash<std::string_view>()(key.name);
}

OperationTextPtr KeptTexts::Text(std::string_view name, std::string_view statements, bool hasPlan) {
  const auto found = m_texts.find(TextKey{name, statements});
  if (found != m_texts.end()) return *found;
  ForgetUnusedTexts();
  OperationTextPtr text =
      std::make_shared<const OperationText>(OperationText{std::string(name), std::string(statements), hasPlan});
  m_texts.insert(text);
  return text;
}

void KeptTexts::ForgetUnusedTexts() {
  // Work whose progress a description shows makes a new text at each step:
  // those of the steps before are held by nothing once their devices'
  // descriptions are made again.
  if (m_texts.size() < 2 * m_textsAfterForgetting + 64) return;
  for (auto text = m_texts.begin(); text != m_texts.end();) {
    if (text->use_count() == 1) {
      text = m_texts.erase(text);
    } else {
      ++text;
    }
  }
  m_textsAfterForgetting = m_texts.size();
}

KeptTexts::Counts KeptTexts::Count(const Core::Device& top) const {
  Counts counts;
  std::vector<const Core::Device*> pending{&top};
  while (!pending.empty()) {
    Core::Device& device = const_cast<Core::Device&>(*pending.back());
    pending.pop_back();
    if (const KeptDevice* kept = Of(device)) {
      ++counts.devices;
      counts.presentations += kept->m_shown.size();
      counts.pairs += kept->m_listed.size();
      counts.descriptions += kept->m_described.size();
    }
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child) pending.push_back(child->Get());
  }
  counts.texts = m_texts.size();
  return counts;
}

}  // namespace ZAVOWEBCORE
