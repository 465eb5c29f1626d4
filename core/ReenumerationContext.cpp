/*
 * Stores the phase and text values that operations of one run share, numbers each context from a
 * process-wide counter and provides one lasting default context.
 */
#include "core/ReenumerationContext.h"

#include <atomic>

namespace Core {

namespace {

// Contexts are made under the engine lock; atomic all the same, it costs nothing.
std::atomic<uint64_t> g_contexts{0};

}  // namespace

// The counter is raised first, so serials start at 1.
ReenumerationContext::ReenumerationContext(int32_t phase) : m_serial(++g_contexts), m_phase(phase) {}

void ReenumerationContext::SetValue(const Common::string& key, const Common::string& text) {
  m_values[key] = text;
}

bool ReenumerationContext::HasValue(const Common::string& key) const {
  return m_values.Find(key) != m_values.End();
}

Common::string ReenumerationContext::GetValue(const Common::string& key) const {
  Common::map<Common::string, Common::string>::const_iterator found = m_values.Find(key);
  // An absent key and a stored empty text look alike here; HasValue tells them apart.
  return found != m_values.End() ? found->second : Common::string();
}

Common::shared_ptr<ReenumerationContext> ReenumerationContext::Default() {
  // Made at the first call, when it also takes its serial.
  static const Common::shared_ptr<ReenumerationContext> context(new ReenumerationContext(1));
  return context;
}

}  // namespace Core
