/*
 * Reads two settings of an enclosure processor by SCSI command and publishes them as attributes.
 * Each operation has a filter that asks the processor object whether it supports the setting, and
 * a Visit that sends the command, decodes the first two answer bytes and publishes the outcome.
 * When a command fails, Visit returns the reported result before publishing, so earlier attribute
 * values stay.
 */
#include "operations/host/EnclosureProcessorReads.h"

#include "commands/CommandReport.h"
#include "commands/EnclosureCommands.h"
#include "schema/SEP.h"

namespace {

const char* const kStoredModes[] = {
    "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_0", "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_1",
    "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_2", "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_3",
    "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_4", "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_5",
    "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_6", "ATTR_VALUE_NVRAM_CONFIGURATION_MODE_7",
};
// Indexed by the mode byte like the stored names. It must keep the same length and order, because
// the bound below is taken from the stored table alone.
const char* const kCurrentModes[] = {
    "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_0", "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_1",
    "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_2", "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_3",
    "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_4", "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_5",
    "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_6", "ATTR_VALUE_CURRENT_CONFIGURATION_MODE_7",
};
constexpr size_t kModeCount = sizeof kStoredModes / sizeof kStoredModes[0];

// The support check is a template argument, a pointer to a member function of the processor, so
// one filter class serves both reads.
template <bool (Schema::SEP::*Supports)() const>
class SEPReadFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // A null device or one of another type gets the default result; only an enclosure processor is
    // asked about support.
    if (device.Get() == nullptr || !device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP")) {
      return Core::FilterReturn();
    }
    const Schema::SEP* sep = dynamic_cast<const Schema::SEP*>(device.Get());
    if (sep == nullptr || !(sep->*Supports)())
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return Core::FilterReturn();
  }
};

void PublishMode(Schema::SEP& sep, const char* name, const char* const* names, uint8_t mode) {
  // Modes 0 to 7 index the table; a byte of 8 or more would run past its end and is skipped.
  if (mode < kModeCount) Core::AttributePublisher::Publish(sep, Core::Attribute(name, names[mode]));
}

}  // namespace

namespace Operations {

Core::OperationReturn ReadSEPConfigurationMode::Visit(Schema::SEP& sep) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // Byte 0 of the answer is the stored mode and byte 1 the one in force; the other two are not
  // used.
  uint8_t answer[4] = {};
  ::ReadSEPConfigurationMode read(answer);
  if (!PerformScsiCommandAndReport(read, sep, result)) return result;
  PublishMode(sep, "ATTR_NAME_NVRAM_CONFIGURATION_MODE", kStoredModes, answer[0]);
  PublishMode(sep, "ATTR_NAME_CURRENT_CONFIGURATION_MODE", kCurrentModes, answer[1]);
  return result;
}

Common::shared_ptr<Core::Filter> ReadSEPConfigurationMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new SEPReadFilter<&Schema::SEP::SupportsConfigurationMode>());
}

Core::OperationReturn ReadSEPZoning::Visit(Schema::SEP& sep) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  uint8_t answer[2] = {};
  ::ReadSEPZoning read(answer);
  if (!PerformScsiCommandAndReport(read, sep, result)) return result;
  // Only the pair 2, 0 means zoning is on. Any other pair, such as 2, 1 or 0, 0, is published as
  // false.
  Core::AttributePublisher::Publish(
      sep, Core::Attribute("ATTR_NAME_ENABLE_SEP_ZONING", answer[0] == 2 && answer[1] == 0
                                                              ? "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"
                                                              : "ATTR_VALUE_ENABLE_SEP_ZONING_FALSE"));
  return result;
}

Common::shared_ptr<Core::Filter> ReadSEPZoning::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new SEPReadFilter<&Schema::SEP::SupportsZoning>());
}

}  // namespace Operations
