/*
 * Writes an enclosure processor's configuration mode, either by number or as zoning on and off,
 * which are two of the same modes. Both operations follow one path: check the argument, ask
 * Core::Apply, then send WriteSEPConfigurationMode through AddScsiFailureDetails, which puts a
 * failure's details into the result. The capability methods offer the same value texts that the
 * Visit methods accept, so a change to one side needs the other changed too. The filters ask the
 * Schema::SEP object itself whether it supports the setting.
 */
#include "operations/drive/EnclosureProcessorWrites.h"

#include "commands/CdbSend.h"
#include "commands/ScsiStatus.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveSupport.h"
#include "schema/SEP.h"

namespace {

constexpr char kModeArgument[] = "ATTR_NAME_CONFIGURATION_MODE";
// Also the name of the processor's own attribute: Visit stores the accepted value under it and
// GetCapabilities reads it back, so argument and attribute share their value texts.
constexpr char kZoningArgument[] = "ATTR_NAME_ENABLE_SEP_ZONING";
constexpr char kZoningOn[] = "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE";
constexpr char kZoningOff[] = "ATTR_VALUE_ENABLE_SEP_ZONING_FALSE";

// The vendor write of the saved configuration mode (0x27, byte 6 0x10);
// zoning on and off are modes 2 and 0.
class WriteSEPConfigurationMode : public ScsiCommand {
 public:
  explicit WriteSEPConfigurationMode(uint8_t mode) : m_mode(mode) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override {
    // The mode travels in byte 2 of the CDB itself, so the command has no data phase: null buffer,
    // length 0.
    const uint8_t cdb[10] = {0x27, 0x00, m_mode, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
    return CdbSend::SendCdb(device, request, cdb, 10, CdbSend::kOut, nullptr, 0);
  }

 private:
  uint8_t m_mode;
};

// The mode number of "ATTR_VALUE_CONFIGURATION_MODE_<n>"; -1 for any other
// text.
int ModeOf(const Common::string& text) {
  static const char kPrefix[] = "ATTR_VALUE_CONFIGURATION_MODE_";
  // Compares against the eight whole texts instead of parsing a number, so an ending such as 07, 8
  // or nothing at all matches none of them and gives -1.
  for (int mode = 0; mode < 8; ++mode) {
    if (text == Common::string(kPrefix) + Common::ToString(uint32_t(mode))) return mode;
  }
  return -1;
}

bool IsSEP(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr && device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP");
}

// Judges enclosure processors alone: a null device or one of another type comes back available. A
// device that calls itself a SEP but is not a Schema::SEP object cannot be asked for its support
// and is refused.
class WriteSetSEPConfigurationModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!IsSEP(device)) return result;
    const Schema::SEP* sep = dynamic_cast<const Schema::SEP*>(device.Get());
    if (sep == nullptr || !sep->SupportsConfigurationMode())
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
};

// Works as the configuration mode filter does, but asks for zoning support, which the processor
// reports separately.
class WriteSetSEPZoningFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!IsSEP(device)) return result;
    const Schema::SEP* sep = dynamic_cast<const Schema::SEP*>(device.Get());
    if (sep == nullptr || !sep->SupportsZoning())
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    return result;
  }
};

void Offer(Core::Capability& argument, const Common::string& value, bool isDefault, bool isCurrent) {
  Core::CapabilityPublisher::Publish(
      argument, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent)));
}

}  // namespace

// True also when nothing was sent, because the processor is null or the result has already failed.
// A caller that must know the command went through therefore checks the result as well, as the
// zoning Visit does.
bool AddScsiFailureDetails(ScsiCommand& command, Schema::SEP* sep, Core::OperationReturn& result) {
  if (sep == nullptr || !result.IsSuccess()) return true;
  return PerformScsiCommandAndReport(command, *sep, result);
}

namespace Operations {

Core::OperationReturn WriteSetSEPConfigurationMode::Visit(Schema::SEP& sep) {
  Core::OperationReturn result;
  if (!HasArgument(kModeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kModeArgument, result);
    return result;
  }
  const int mode = ModeOf(GetArgumentString(kModeArgument));
  if (mode < 0) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kModeArgument, result);
    return result;
  }
  // Comes after the argument checks and before the send, so a refused mode never reaches Apply and
  // a false from Apply sends nothing.
  if (!Core::Apply(result)) return result;
  WriteSEPConfigurationMode write{uint8_t(mode)};
  AddScsiFailureDetails(write, &sep, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetSEPConfigurationMode::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kModeArgument);
  // An unknown saved mode marks none current rather than guess one, so a
  // form sent back untouched cannot write a mode nobody chose.
  const Common::string saved =
      device.Get() != nullptr && device->HasAttribute("ATTR_NAME_NVRAM_CONFIGURATION_MODE")
          ? device->GetValueString("ATTR_NAME_NVRAM_CONFIGURATION_MODE")
          : Common::string();
  for (uint32_t mode = 0; mode < 8; ++mode) {
    const Common::string number = Common::ToString(mode);
    // Default and current are independent: with mode 3 saved, mode 0 is still the default and mode
    // 3 is marked current.
    Offer(*argument, Common::string("ATTR_VALUE_CONFIGURATION_MODE_") + number, mode == 0,
          saved == Common::string("ATTR_VALUE_NVRAM_CONFIGURATION_MODE_") + number);
  }
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetSEPConfigurationMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetSEPConfigurationModeFilter());
}

Core::OperationReturn WriteSetSEPZoning::Visit(Schema::SEP& sep) {
  Core::OperationReturn result;
  if (!HasArgument(kZoningArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kZoningArgument, result);
    return result;
  }
  const Common::string value = GetArgumentString(kZoningArgument);
  // Exact comparison, so the text stored on the processor further down can only be one of the two
  // constants.
  if (value != kZoningOn && value != kZoningOff) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kZoningArgument, result);
    return result;
  }
  if (!Core::Apply(result)) return result;
  WriteSEPConfigurationMode write(value == kZoningOn ? 0x02 : 0x00);
  // The processor shows the new state only once it has it.
  if (AddScsiFailureDetails(write, &sep, result) && result.IsSuccess()) {
    sep.SetAttribute(Core::Attribute(kZoningArgument, value));
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetSEPZoning::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kZoningArgument);
  // With a null device both flags stay false and neither value is marked current.
  const bool on = device.Get() != nullptr && device->HasAttributeValue(kZoningArgument, kZoningOn);
  // A processor that has not said its zoning counts as zoning off.
  const bool off = device.Get() != nullptr && (!device->HasAttribute(kZoningArgument) ||
                                               device->HasAttributeValue(kZoningArgument, kZoningOff));
  Offer(*argument, kZoningOn, true, on);
  Offer(*argument, kZoningOff, false, off);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetSEPZoning::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetSEPZoningFilter());
}

}  // namespace Operations
