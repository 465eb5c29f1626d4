#pragma once
// "action.js": one operation on one device. Items of three fields
// (name=value=kind, each encoded) name the device ("GUI_NAME_WORKING_DEVICE_ID"),
// the operation ("GUI_NAME") and its arguments; the operation runs when the
// device offers it, then the top-level device that holds the device is
// re-enumerated as the operation's name says, and the reply is the
// operation's result: d1.opReturnAttributes["NAME"]="value"; per attribute,
// every name and value through the script escaper.
//
// Locking: Execute takes the engine lock, then ActionLock, for its whole
// run, before any lock of the device model; so two operations never overlap,
// whether a host serialises requests or a caller runs handlers directly.

#include <string>

#include "common/Synchronization.h"
#include "common/TextUtil.h"
#include "core/OperationReturn.h"
#include "web/RequestHandler.h"

namespace ZAVOWEBCORE {

// The lock that keeps operation requests apart.
Common::Synchronization::ProcessMutex& ActionLock();

class COpHandler : public CRequestHandler {
 public:
  // charset: the reply's, for the escaper.
  explicit COpHandler(const RequestParameterList& parameters, const std::string& charset = std::string());
  ~COpHandler() override;

  // The result kept by Execute ("ATTR_VALUE_STATUS_FAILURE" until an
  // operation ran).
  const Core::OperationReturn& Result() const { return m_result; }

 protected:
  void ParseParameters() override;
  void Execute() override;
  void WriteResponse(std::ostream& out) override;

 private:
  Core::OperationReturn m_result;
  std::string m_operationName;
  std::string m_workingDeviceId;
  Common::ScriptCharset m_charset;
};

}  // namespace ZAVOWEBCORE
