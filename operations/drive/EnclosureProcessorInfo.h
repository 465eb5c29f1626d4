#pragma once

// The expander ASIC revision that the enclosure processor of the maker's SAS
// expander card reports in its vendor version buffer (READ BUFFER, id 0xD0).

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Publishes "ATTR_NAME_ASIC_REVISION" ("Rev A", "Rev B", ...) on the
// processor. Kind write so that no re-enumeration runs it; offered only on
// the expander card's processor. A reply without the expander's descriptor
// fails with "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_DESCRIPTOR_ID".
class ReadSEPInfo : public Schema::VisitorSEP, public Core::DeviceOperation {
 public:
  ReadSEPInfo() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::SEP& sep) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SEP_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
