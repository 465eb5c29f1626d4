#include "web/Options.h"

namespace ZAVOWEBCORE {

namespace {
bool g_options[6] = {true, false, false, false, false, false};
}

bool IsOptionSet(uint32_t option) { return option < 6 && g_options[option]; }

void SetOption(uint32_t option, bool value) {
  if (option < 6) g_options[option] = value;
}

}  // namespace ZAVOWEBCORE
