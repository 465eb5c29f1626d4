// Fuzz target: the scenario and state reader. Whatever the text, the reader
// answers (no crash, no exception), and an estate it accepts reads back from
// its own state form as the same estate.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "selksim/Control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (!SelkSim::Control::LoadScenarioText(text, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::string state = SelkSim::Control::ModelJson();
  if (!SelkSim::Control::LoadScenarioText(state, &error)) std::abort();  // a state it cannot read back
  if (SelkSim::Control::ModelJson() != state) std::abort();              // or reads back otherwise
  return 0;
}
