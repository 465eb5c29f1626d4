#pragma once
// "action.js": one operation on one device. Items of three fields
// (name=value=kind), as the request was read (web/RequestItems.h), name the
// device ("GUI_NAME_WORKING_DEVICE_ID", the device whose lock the session
// arbitration checked; with "GUI_NAME_WORKING_DEVICE_VOLUME_ID", only while
// it is still that volume: web/WorkingDevice.h), the operation ("GUI_NAME") and its arguments, each
// of the kind it was given as; the operation runs when the device offers it
// and takes the arguments as given (core/OfferedArguments.h), then the
// top-level device that holds the device is re-enumerated as the operation
// says (Core::DeviceOperation::RereadAfter), and the reply is the
// operation's result: d1.opReturnAttributes["NAME"]="value"; per attribute,
// every name and value through the script escaper. An operation that the
// device's filter holds back answers "ATTR_VALUE_STATUS_FAILURE" with the
// filter's reason ("ATTR_VALUE_UNAVAILABLE_REASON_...") as
// "ATTR_NAME_OPERATION_FAILURE_REASON"; one the device neither offers nor
// holds back answers so with "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE".
//
// With the item GUI_NAME_PREVIEW=GUI_VALUE_TRUE a write is only previewed:
// it runs its checking phase alone (core/WriteRun.h), so nothing is sent or
// changed and nothing re-enumerated, and the result is what the write would
// answer: its refusal, or the success it holds at its point. For an
// operation that shows its plan (Core::DeviceOperation::HasPlan),
// d1.plannedChanges[i] (.id, .before and .after, each with
// ["ATTR_NAME_RAID"] and ["ATTR_NAME_STRIPE_SIZE"] in blocks, and .relaid
// "true" where its data is written again in the new layout) lists every
// logical drive the write rewrites, and d1.plannedJoins[i] (.kept,
// .consumed) for a join each logical drive that keeps its data with the one
// it absorbs, in the preview and in the write alike (the write's as it
// planned them); the preview's d1.releasedSpares[i] (.id, .array) lists each
// spare drive it takes from an array, and the write, done, answers
// d1.releasedSpares[i] (.id) with the spares the tree read afresh shows held
// by no array any more. One the filter holds back or the device does not
// have answers as above.
//
// Locking: Execute takes the engine lock, then ActionLock, for its whole
// run, before any lock of the device model; so two operations never overlap,
// whether a host serialises requests or a caller runs handlers directly.

#include <string>
#include <utility>
#include <vector>

#include "common/Synchronization.h"
#include "common/TextUtil.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "core/WriteRun.h"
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
  void WritePlan(std::ostream& out);
  void WriteReleased(std::ostream& out);
  // Reads `target`, the device's top-level device, again after the write,
  // as the operation says; heldBefore: the drives its arrays held before.
  void Reread(const Common::shared_ptr<Core::Device>& root, const Common::shared_ptr<Core::Device>& target,
              const Core::DeviceOperation::Reread& reread,
              const std::vector<std::pair<size_t, unsigned>>& heldBefore);

  Core::OperationReturn m_result;
  bool m_preview = false;
  bool m_hasPlan = false;
  std::vector<Core::PlannedChange> m_planned;
  std::vector<Core::PlannedJoin> m_joins;
  // The plan's, or after a write what it released.
  bool m_hasReleased = false;
  std::vector<Core::ReleasedSpare> m_released;
  std::string m_operationName;
  std::string m_workingDeviceId;
  // GUI_NAME_WORKING_DEVICE_VOLUME_ID: the volume the sender saw there.
  std::string m_seenVolume;
  bool m_volumeSeen = false;
  Common::ScriptCharset m_charset;
};

}  // namespace ZAVOWEBCORE
