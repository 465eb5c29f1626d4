#pragma once

// "OPERATION_READ_SERIAL_OUTPUT_BUFFER": reads the serial output buffer of a
// storage system's controller (READ BUFFER, ReadSOB) and answers
// "ATTR_VALUE_STATUS_SUCCESS" with "ATTR_NAME_DIAGNOSTIC_DATA" holding a root
// node with an empty attribute map and one child: the structure node
// "SERIAL_OUTPUT_BUFFER" (seven DWORD header members and "bSerialOutput",
// the text area unrolled from its ring into reading order), or the
// command-status node of that name when the read failed, when the reply
// carries an error SCSI status, or when its header does not fit the reply.
//
// Pass flags 0: runs only when performed. Read kind; available on every
// storage system. Holds no per-call state; runs on the caller's thread.

#include <cstdint>

#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

namespace Operations {

class ReadSerialOutputBuffer : public Schema::VisitorStorageSystem,
                               public Core::DeviceOperation,
                               public Core::AttributeCompositePublisher {
 public:
  ReadSerialOutputBuffer() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  using Core::DeviceOperation::Visit;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SERIAL_OUTPUT_BUFFER"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
