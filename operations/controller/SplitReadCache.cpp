/*
 * Lets a caller choose the split read cache size by writing one byte to a system ROM variable. The
 * byte is the position of the chosen text in kValues, so the order of that table is part of the
 * stored format and must not change. The filter decides whether the choice is offered,
 * GetCapabilities marks the stored size, and Visit checks the argument before it writes. The
 * controller passed to Visit is not used, because the setting belongs to the ROM.
 */
#include "operations/controller/SplitReadCache.h"

#include "core/Device.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/controller/SystemRom.h"
#include "operations/read/OperationArguments.h"
#include "selk/RomVariables.h"

namespace {

constexpr char kVariable[] = "QVHRRAC";
constexpr char kSplitReadCacheArgument[] = "ATTR_NAME_QVHRAC";
const uint64_t kLength = 1;

const char* const kValues[] = {"ATTR_VALUE_QVHRAC_DISABLED", "ATTR_VALUE_QVHRAC_64MB",
                               "ATTR_VALUE_QVHRAC_128MB"};

// The tests run from the device's own attribute to the ROM, and the first unmet one gives the
// reason. The read is only a probe that the variable exists; its value is dropped.
class WriteSetGlobalEVsFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    uint8_t value = 0;
    if (!device->HasPrivateAttributeValue("ATTR_NAME_HAS_SPLITCACHE", "ATTR_VALUE_HAS_SPLITCACHE_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    } else if (!EVsSupported()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    } else if (!ReadRomVariable(kVariable, &value, &kLength)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetSplitReadCache::Visit(Schema::ArrayController&) {
  if (!EVsSupported()) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_NOT_SUPPORTED);
  Core::OperationReturn result;
  if (!HasArgument(kSplitReadCacheArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSplitReadCacheArgument,
                      result);
    return result;
  }
  size_t choice = 0;
  if (!OperationArguments::ReadChoice(*this, kSplitReadCacheArgument, {kValues[0], kValues[1], kValues[2]},
                                      choice, result)) {
    return result;
  }
  // The index is the stored byte: "ATTR_VALUE_QVHRAC_128MB" stands at index 2, so 2 is written.
  uint8_t value = uint8_t(choice);
  // Stands after the argument checks and before the write: when it answers false, the ROM stays
  // untouched.
  if (!Core::Apply(result)) return result;
  if (!WriteRomVariable(kVariable, &value, &kLength)) {
    Core::NoteDeviceFailure();
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetSplitReadCache::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  // A failed read leaves 0: disabled shows as current.
  uint8_t stored = 0;
  ReadRomVariable(kVariable, &stored, &kLength);
  // A stored byte above 2 matches none of the three, so no choice is then marked as current.
  const ControllerSettings::Choice choices[] = {
      {kValues[0], false, stored == 0},
      {kValues[1], true, stored == 1},
      {kValues[2], false, stored == 2},
  };
  return ControllerSettings::ChoiceRoot(kSplitReadCacheArgument, choices);
}

Common::shared_ptr<Core::Filter> WriteSetSplitReadCache::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetGlobalEVsFilter());
}

}  // namespace Operations
