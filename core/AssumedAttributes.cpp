/*
 * Holds assumptions about devices, keyed by their address: attribute values, missing attributes
 * and whole devices gone. Find answers from them, and its flag tells whether an assumption
 * applies. A Scope publishes one set through a static pointer until it ends.
 */
#include "core/AssumedAttributes.h"

namespace Core {

void AssumedAttributes::Assume(const AttributeSource& device, const std::string& name, const Common::string& value) {
  std::optional<AttributeValue>& held = m_devices[&device][name];
  if (value.IsEmpty()) {
    // The key stays without a value, so Find reports the attribute as assumed missing.
    held.reset();
  } else {
    held = AttributeValue(value);
  }
}

void AssumedAttributes::AssumeGone(const AttributeSource& device) { m_gone.insert(&device); }

const AttributeValue* AssumedAttributes::Find(const AttributeSource* device, std::string_view name,
                                              bool& assumed) const {
  assumed = m_gone.count(device) != 0;
  if (assumed) return nullptr;
  const auto found = m_devices.find(device);
  if (found == m_devices.end()) return nullptr;
  const auto attribute = found->second.find(name);
  if (attribute == found->second.end()) return nullptr;
  assumed = true;
  return attribute->second.has_value() ? &*attribute->second : nullptr;
}

AssumedAttributes::Scope::Scope(const AssumedAttributes& assumed) {
  // An outer Scope stays in force, and this one will not clear its pointer.
  if (AttributeSource::s_assumed != nullptr) return;
  AttributeSource::s_assumed = &assumed;
  m_installed = true;
}

AssumedAttributes::Scope::~Scope() {
  if (m_installed) AttributeSource::s_assumed = nullptr;
}

}  // namespace Core
