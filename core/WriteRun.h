#pragma once

// A write operation runs in two phases, and this is their one home.
//
// 1. Checking: the write reads, checks its arguments and works out what it
//    will send, its plan. Nothing changes: no command or library call that
//    changes a device or a lock, no change of the call cache's state or of
//    the engine's switches, no re-enumeration of the held tree, no device
//    added to it, no id or counter taken, no other write performed.
// 2. Applying: the write sends its plan. From here it fails only as the
//    device fails (a command or library call that reported a failure),
//    never by refusing.
//
// The write declares the point between them, once, where it goes from the
// one to the other: `if (!Core::Apply(result)) return result;`. A preview
// is the checking phase alone: Apply answers false there and the write
// answers what it holds (a success with its plan, or the refusal it made
// before). A write that sends nothing (a setting asked for as it is) never
// reaches the point, and its preview answers the same.
//
// Every path that changes something asks WithholdsChange() first. In a
// checking phase that is a fault of the write's code: the sanitizer build
// (ZAVO_SANITIZE) aborts, naming the change; any other build refuses the
// change, which then fails as a call that was not carried out, and nothing
// is sent. A refusal after the point is a fault alike (aborts in the
// sanitizer build, traced otherwise). Outside any write (discovery,
// re-enumeration, reads, start-up) nothing is withheld.
//
// Device::Perform holds a WriteFrame around each write operation (type
// TYPE_WRITE). A write performed while another write applies is one of its
// steps, with a checking phase of its own; one performed while another
// checks is a change, and is refused.
//
// Locking: thread-local state, under the engine lock on the thread that
// performs the request.

#include <cstdint>
#include <vector>

#include "common/String.h"
#include "core/WritePlan.h"

namespace Core {

class OperationReturn;

// The failure reason of a preview of a write of several steps, whose later
// steps follow what the controller made of the first.
inline constexpr char kReasonPreviewNotPossible[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE";

// A caller's run of the next write this thread performs: the write itself,
// or its preview. Open it around Device::Perform to choose a preview or to
// read the write's plan; a write performed without one is a write whose
// plan nobody reads.
class WriteRun {
 public:
  enum class Purpose { kWrite, kPreview };

  explicit WriteRun(Purpose purpose);
  ~WriteRun();
  WriteRun(const WriteRun&) = delete;
  WriteRun& operator=(const WriteRun&) = delete;

  bool IsPreview() const { return m_purpose == Purpose::kPreview; }
  // Whether the write got to its point (in a preview, where it stopped).
  bool ReachedPoint() const { return m_reached; }
  // Whether the write declared that its later steps follow what the
  // controller made of the first (ApplyInSteps).
  bool InSteps() const { return m_steps; }
  const WritePlan& Plan() const { return m_plan; }

 private:
  friend class WriteFrame;
  friend bool Apply(OperationReturn& result);
  friend bool ApplyInSteps(OperationReturn& result);
  Purpose m_purpose;
  WriteRun* m_outer;
  bool m_taken = false;
  bool m_reached = false;
  bool m_steps = false;
  WritePlan m_plan;
};

class Device;
class DeviceOperation;

// Held by Device::Perform around one operation; only a write's (isWrite)
// does anything. A write begins in its checking phase. The name (kept, not
// copied) names the operation in a fault's message; the device is the one
// it is performed on, and the operation the one performed (none for a
// write that is no device's operation, as a test's: its plan holds back no
// task).
class WriteFrame {
 public:
  WriteFrame(bool isWrite, const Common::string& name, Device* device = nullptr,
             DeviceOperation* operation = nullptr);
  ~WriteFrame();
  WriteFrame(const WriteFrame&) = delete;
  WriteFrame& operator=(const WriteFrame&) = delete;

  // False for a write performed while another write checks: it must not
  // run, and its caller answers Refused().
  bool MayRun() const { return m_mayRun; }
  static OperationReturn Refused();
  // The write's result, checked against the phase it ended in.
  void End(const OperationReturn& result);

  // What the functions below read of the thread's innermost write.
  struct State;

 private:
  State* m_state = nullptr;
  bool m_mayRun = true;
};

// The point of a write: its plan is complete (the tasks it holds back
// afterwards are worked out: PlanTasksHeldBack, in core/WritePlan.h); in a
// write, its applying phase begins and this answers true; in a preview, the
// write stops here and this answers false, leaving the result as the write
// made it. Outside a write (an operation's
// visit called directly) true. Called again in the applying phase, true. A
// result that is no success has nothing to apply: false, whatever the
// phase.
bool Apply(OperationReturn& result);

// The point of a write of several steps whose later steps follow what the
// controller made of the first (automatic configuration, several logical
// drives at once): in a preview the result becomes a failure with
// kReasonPreviewNotPossible and this answers false; in a write its applying
// phase begins, and a later step may still refuse after checks of its own.
bool ApplyInSteps(OperationReturn& result);

// The gate of every path that changes something (what: a few words naming
// it, for the fault's message): true when the thread's write is in its
// checking phase, which is a fault (see above), and the change must then
// not be made; false otherwise.
bool WithholdsChange(const char* what);

// Whether the thread performs a write, in either phase.
bool IsWriting();
// Whether the thread's write is in its checking phase (replies read then
// are not kept, so that the call cache stays as it was).
bool IsChecking();

// Tells the thread's write that the device reported a failure (a command
// that failed, a library call answering an error): a failure after the
// point is then the device's, not a refusal.
void NoteDeviceFailure();

// The plan of the thread's write, or null outside a write: what it records
// (core/WritePlan.h) in its checking phase is what its preview answers.
WritePlan* CurrentWritePlan();

// What broke the two phases.
enum class WriteFault { kChangeWhileChecking, kRefusalWhileApplying };
typedef void (*WriteFaultHandler)(WriteFault fault, const char* what);
// Puts a handler in place of the current one (null: the default, which
// aborts in the sanitizer build and traces otherwise); answers the one it
// replaces. For tests.
WriteFaultHandler SetWriteFaultHandler(WriteFaultHandler handler);

}  // namespace Core
