/*
 * Holds six on/off flags in one array shared by the whole process. A flag that really changes is
 * reported through SettingChanged, so its effect on the state generation waits for the next
 * Settle.
 */
#include "core/EngineOptions.h"

#include <cstdio>

#include "core/PassMemo.h"

namespace Core {

namespace {

constexpr int32_t kOptionCount = 6;

bool* Flags() {
  static bool flags[kOptionCount] = {true, false, false, false, false, false};
  return flags;
}

}  // namespace

bool IsOptionSet(int32_t option) { return option >= 0 && option < kOptionCount && Flags()[option]; }

void SetOption(int32_t option, bool set) {
  // The bounds are tested first, so Flags() is not indexed with 6 or -1.
  if (option < 0 || option >= kOptionCount || Flags()[option] == set) return;
  Flags()[option] = set;
  // The presenters show some of them (offline mode, say).
  SettingChanged(&Flags()[option], set ? 1 : 0);
}

Common::string GetProductVersionString() {
  char text[32];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", 9, 40, 12, 0);
  return Common::string(text);
}

}  // namespace Core
