#pragma once
// Matchers for an operation's result: a failed expectation shows the
// result's status and failure reason, not just "false".
//   EXPECT_THAT(device->Perform(operation), Succeeded());

#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "core/OperationReturn.h"

namespace Core {

// GoogleTest finds the printer through the result's namespace.
inline void PrintTo(const OperationReturn& result, std::ostream* os) {
  *os << result.GetValueString(OperationReturn::ATTR_NAME_STATUS).CStr();
  for (const char* name :
       {OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, OperationReturn::ATTR_NAME_ARGUMENT_NAME,
        OperationReturn::ATTR_NAME_LOW_LEVEL_STATUS}) {
    if (result.HasAttribute(name)) *os << ", " << name << " " << result.GetValueString(name).CStr();
  }
}

}  // namespace Core

namespace ZavoTest {

MATCHER(Succeeded, negation ? "fails" : "succeeds") { return arg.IsSuccess(); }

MATCHER(Failed, negation ? "succeeds" : "fails") { return !arg.IsSuccess(); }

MATCHER_P(HasStatus, status, std::string(negation ? "has not status " : "has status ") + status) {
  return arg.HasAttributeValue(Core::OperationReturn::ATTR_NAME_STATUS, status);
}

}  // namespace ZavoTest
