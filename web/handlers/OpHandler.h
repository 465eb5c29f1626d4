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
// answer: its refusal, or the success it holds at its point.
//
// A write (Core::DeviceOperation::HasPlan) that went ahead or got to its
// point answers its plan (core/WritePlan.h), the one statement of what it
// changes that the administrator did not type, the same in its preview and
// its write (and as far as it goes in the preview of a write of several
// steps, which answers ..._PREVIEW_NOT_POSSIBLE); a refusal answers none:
//   d1.plan=new Array();
//   d1.plan[i]=new Object();      one per effect, in the order it is sent
//   d1.plan[i].kind="...";        change, role, comes, goes, erases, relaid,
//                                 absorbs, unused, heldBack, ask, note
//   d1.plan[i].device="...";      a device of the tree by its unique id
//   d1.plan[i].other="...";       a second device (the array of a role, of
//                                 unused space or of data laid out again;
//                                 the logical drive a join absorbs)
//   d1.plan[i].attribute="...";   ATTR_NAME_ as the tree holds it (change;
//                                 ATTR_NAME_DRIVE_TYPE for a role; a note of
//                                 a setting the tree does not show, with its
//                                 before and after: the text's <0> and <1>;
//                                 with operation, the task that sets it
//                                 again is <1>)
//   d1.plan[i].before="...";      the value before and after, as the tree
//   d1.plan[i].after="...";       holds it (sizes in 512-byte blocks); both
//                                 always written for a change or a role, ""
//                                 for none (a drive of no array)
//   d1.plan[i].type="...";        comes: ATTR_VALUE_TYPE_ of the new device
//   d1.plan[i].name="...";        comes: the catalogue key that names it,
//   d1.plan[i].label="...";       with its number or letter as <0id>
//   d1.plan[i].operation="...";   heldBack: the OPERATION_ key, held back
//   d1.plan[i].reason="...";      for this ATTR_VALUE_UNAVAILABLE_REASON_;
//                                 ask, note: the catalogue key of the text
//   d1.plan[i].blocks="...";      unused: the blocks of the drive unused
//   d1.plan[i].data="true";       goes: the device's data goes with it
// A field an effect does not use is not written. A device that comes has no
// id yet: later effects name it "#N", the plan's N-th device that comes
// (from 0).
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
  // Reads `target`, the device's top-level device, again after the write,
  // as the operation says; heldBefore: the drives its arrays held before.
  void Reread(const Common::shared_ptr<Core::Device>& root, const Common::shared_ptr<Core::Device>& target,
              const Core::DeviceOperation::Reread& reread,
              const std::vector<std::pair<size_t, unsigned>>& heldBefore);

  Core::OperationReturn m_result;
  bool m_preview = false;
  bool m_hasPlan = false;
  Core::WritePlan m_plan;
  std::string m_operationName;
  std::string m_workingDeviceId;
  // GUI_NAME_WORKING_DEVICE_VOLUME_ID: the volume the sender saw there.
  std::string m_seenVolume;
  bool m_volumeSeen = false;
  Common::ScriptCharset m_charset;
};

}  // namespace ZAVOWEBCORE
