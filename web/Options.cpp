#include "web/Options.h"

#include "core/EngineOptions.h"

namespace ZAVOWEBCORE {

// One store for the whole engine: the presenters read these flags in core.
bool IsOptionSet(uint32_t option) { return option < 6 && Core::IsOptionSet(static_cast<int32_t>(option)); }

void SetOption(uint32_t option, bool value) {
  if (option < 6) Core::SetOption(static_cast<int32_t>(option), value);
}

}  // namespace ZAVOWEBCORE
