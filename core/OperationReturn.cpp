/*
 * Builds operation results on AttributeSource, where the status is an ordinary attribute that
 * success is read back from.
 */
#include "core/OperationReturn.h"

namespace Core {

OperationReturn::OperationReturn() : OperationReturn(Common::string(ATTR_VALUE_STATUS_SUCCESS)) {}

OperationReturn::OperationReturn(const Common::string& status) {
  SetAttribute(Attribute(ATTR_NAME_STATUS, status));
}

// Only the AttributeSource part is copied from the other result; the other two bases are built
// afresh.
OperationReturn::OperationReturn(const OperationReturn& other)
    : AttributePublisher(), AttributeSource(other), Common::Convertible() {}

OperationReturn::~OperationReturn() {}

OperationReturn& OperationReturn::operator=(const OperationReturn& other) {
  AttributeSource::operator=(other);
  return *this;
}

bool OperationReturn::IsSuccess() const {
  return GetValueString(ATTR_NAME_STATUS) == ATTR_VALUE_STATUS_SUCCESS;
}

}  // namespace Core
