/*
 * Keeps a per-thread stack of previews, linked through m_outer, whose innermost one records
 * withheld changes.
 */
#include "core/Preview.h"

namespace Core {

namespace {

thread_local Preview* g_active = nullptr;

}  // namespace

Preview::Preview() : m_outer(g_active) { g_active = this; }

// Restoring the outer preview relies on previews ending in reverse order.
Preview::~Preview() { g_active = m_outer; }

Preview* Preview::Active() { return g_active; }

bool Preview::Withholds() {
  if (g_active == nullptr) return false;
  g_active->m_reached = true;
  return true;
}

bool Preview::HasWithheld() { return g_active != nullptr && g_active->m_reached; }

void Preview::CannotTell() {
  if (g_active != nullptr) g_active->m_undecided = true;
}

}  // namespace Core
