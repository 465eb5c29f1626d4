/*
 * Reads the expander ASIC revision out of a 24-byte vendor reply and publishes it as a letter on
 * the enclosure processor. The filter limits the operation to the product id of the expander card.
 * Visit sends the read through AddScsiFailureDetails, checks the descriptor id, asks Core::Apply
 * and sets the attribute last, so a failed read or a foreign reply leaves the processor's
 * attribute as it was.
 */
#include "operations/drive/EnclosureProcessorInfo.h"

#include "commands/ByteOrder.h"
#include "commands/CdbSend.h"
#include "core/WriteRun.h"
#include "operations/drive/EnclosureProcessorWrites.h"
#include "schema/SEP.h"
#include "tables/VendorTables.h"

namespace {

constexpr size_t kReplyLength = 24;
constexpr size_t kDescriptorId = 12;
// Four bytes, big-endian, so the field ends exactly at kReplyLength.
constexpr size_t kRevision = 20;
constexpr uint8_t kExpanderDescriptor = 0x11;

// READ BUFFER(10), mode 1, buffer 0xD0: the first 24 bytes of the version
// buffer.
class ReadExpanderAsicRevision : public ScsiCommand {
 public:
  explicit ReadExpanderAsicRevision(uint8_t* reply) : m_reply(reply) {}

 protected:
  bool Execute(SCSIDevice& device, ScsiRequest& request) override {
    const uint8_t cdb[10] = {0x3C, 0x01, 0xD0, 0x00, 0x00, 0x00, 0x00, 0x00, uint8_t(kReplyLength), 0x00};
    return CdbSend::SendCdb(device, request, cdb, 10, CdbSend::kIn, m_reply, kReplyLength);
  }

 private:
  uint8_t* m_reply;
};

class ReadSEPInfoFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (!device->HasAttribute("ATTR_NAME_PRODUCT_ID") ||
        device->GetValueString("ATTR_NAME_PRODUCT_ID") != VendorTables::kExpanderCardProductId) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn ReadSEPInfo::Visit(Schema::SEP& sep) {
  Core::OperationReturn result;
  // Zeroed so that bytes the device does not send cannot pass for the descriptor id checked below.
  uint8_t reply[kReplyLength] = {};
  ReadExpanderAsicRevision read(reply);
  if (!AddScsiFailureDetails(read, &sep, result)) return result;
  if (reply[kDescriptorId] != kExpanderDescriptor) {
    result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DESCRIPTOR_ID"));
    return result;
  }
  // The number becomes a letter by adding it to 65, ASCII A: reply bytes 00 00 00 02 give 67, and
  // the attribute reads Rev C.
  const char letter[2] = {char(uint8_t(65 + ByteOrder::ReadBig32(reply + kRevision))), 0};
  if (!Core::Apply(result)) return result;
  sep.SetAttribute(Core::Attribute("ATTR_NAME_ASIC_REVISION", Common::string("Rev ") + letter));
  return result;
}

Common::shared_ptr<Core::Filter> ReadSEPInfo::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new ReadSEPInfoFilter());
}

}  // namespace Operations
