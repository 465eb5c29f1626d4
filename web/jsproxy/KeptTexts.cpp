#include "web/jsproxy/KeptTexts.h"

#include <utility>

#include "core/PassMemo.h"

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

KeptTexts& KeptTexts::Current() {
  KeptTexts& kept = Core::EngineState::Current().Part<KeptTexts>(kKeptTexts);
  if (kept.m_generation != Core::StateGeneration()) kept.Drop();
  return kept;
}

uint64_t KeptTexts::Generation() { return Core::StateGeneration(); }

void KeptTexts::Drop() {
  m_devices.clear();
  m_texts.clear();
  m_generation = Core::StateGeneration();
}

// Only a device of the tree the pages see is kept: the state generation
// moves for its changes alone, so what was worked out from any other (a
// snapshot, a report's copy, a device not yet attached) could be stale at
// the same number.
const KeptDevice* KeptTexts::Of(const Core::Device& device) const {
  if (m_generation != Core::StateGeneration() || !device.IsInTree()) return nullptr;
  const auto found = m_devices.find(&device);
  return found != m_devices.end() ? &found->second : nullptr;
}

KeptDevice* KeptTexts::Keeping(uint64_t madeAt, const Core::Device& device) {
  if (madeAt != Core::StateGeneration() || !device.IsInTree()) return nullptr;
  // The state moved while a reply was written (its first listing of a
  // device's operations, say): what was kept goes, but the distinct texts
  // stay, since a text is found by what it says, and the reply being written
  // refers to them.
  if (m_generation != madeAt) {
    m_devices.clear();
    m_generation = madeAt;
  }
  return &m_devices[&device];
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
  OperationTextPtr text =
      std::make_shared<const OperationText>(OperationText{std::string(name), std::string(statements), hasPlan});
  m_texts.insert(text);
  return text;
}

KeptTexts::Counts KeptTexts::Count() const {
  Counts counts;
  if (m_generation != Core::StateGeneration()) return counts;
  counts.devices = m_devices.size();
  for (const auto& [device, kept] : m_devices) {
    counts.presentations += kept.m_shown.size();
    counts.pairs += kept.m_listed.size();
    counts.descriptions += kept.m_described.size();
  }
  counts.texts = m_texts.size();
  return counts;
}

}  // namespace ZAVOWEBCORE
