/*
 * Tracks, per thread, which write is running and whether it may change anything yet. The next
 * outermost WriteFrame takes the WriteRun its caller opened, and frames stack up under g_frame.
 * Apply or ApplyInSteps moves the innermost frame from checking to applying, or stops a preview
 * there, and WithholdsChange reads the same frame to block early changes. End has to come before
 * the frame is destroyed, as it judges the result by the frame's phase.
 */
#include "core/WriteRun.h"

#include <cstdio>
#include <cstdlib>

#include "common/TraceLog.h"
#include "core/AttributeSource.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

#if defined(ZAVO_SANITIZE) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define ZAVO_WRITE_FAULT_STACK() __sanitizer_print_stack_trace()
#else
#define ZAVO_WRITE_FAULT_STACK() ((void)0)
#endif

namespace Core {

struct WriteFrame::State {
  State* outer = nullptr;
  const Common::string* name = nullptr;
  Device* device = nullptr;
  DeviceOperation* operation = nullptr;
  // The caller's run this write took, or null.
  WriteRun* run = nullptr;
  bool preview = false;
  bool applying = false;
  bool steps = false;
  bool deviceFailed = false;
  WritePlan ownPlan;
  // Points to ownPlan, the run's plan or the outer write's plan, so steps at any depth record into
  // one plan.
  WritePlan* plan = nullptr;
};

namespace {

thread_local WriteFrame::State* g_frame = nullptr;
thread_local WriteRun* g_opened = nullptr;

void DefaultFaultHandler(WriteFault fault, const char* what) {
  const char* kind = fault == WriteFault::kChangeWhileChecking ? "a change while a write checks"
                                                               : "a refusal after a write's point";
  Common::Trace("%s: %s", kind, what);
#if defined(ZAVO_SANITIZE)
  std::fprintf(stderr, "zavo: %s: %s\n", kind, what);
  // Where the write went wrong is what its reader looks for.
  ZAVO_WRITE_FAULT_STACK();
  std::abort();
#endif
}

WriteFaultHandler g_handler = DefaultFaultHandler;

void Fault(WriteFault fault, const Common::string& what) { g_handler(fault, what.CStr()); }

Common::string Named(const WriteFrame::State* frame, const char* what) {
  Common::string text = frame != nullptr && frame->name != nullptr ? *frame->name : Common::string();
  text += ": ";
  text += what;
  return text;
}

}  // namespace

// Runs nest like a stack: each destructor puts back the run opened before, so they must end in
// reverse order on the thread that opened them.
WriteRun::WriteRun(Purpose purpose) : m_purpose(purpose), m_outer(g_opened) { g_opened = this; }

WriteRun::~WriteRun() { g_opened = m_outer; }

WriteFrame::WriteFrame(bool isWrite, const Common::string& name, Device* device, DeviceOperation* operation) {
  if (!isWrite) return;
  // `m_state` stays null here, so End and the destructor do nothing and the checking write remains
  // the innermost.
  if (g_frame != nullptr && !g_frame->applying) {
    Fault(WriteFault::kChangeWhileChecking, Named(g_frame, ("performs " + name).CStr()));
    m_mayRun = false;
    return;
  }
  m_state = new State();
  m_state->outer = g_frame;
  m_state->name = &name;
  m_state->device = device;
  m_state->operation = operation;
  if (g_frame != nullptr) {
    // A step of a write that applies: a write of its own, whose plan adds
    // to that write's.
    m_state->plan = g_frame->plan;
  } else if (g_opened != nullptr && !g_opened->m_taken) {
    // One run serves one write: a second write under the same run gets a plan of its own and is
    // not a preview.
    g_opened->m_taken = true;
    m_state->run = g_opened;
    m_state->preview = g_opened->IsPreview();
    m_state->plan = &g_opened->m_plan;
  } else {
    m_state->plan = &m_state->ownPlan;
  }
  g_frame = m_state;
}

WriteFrame::~WriteFrame() {
  if (m_state == nullptr) return;
  g_frame = m_state->outer;
  // Passed outwards so that, if the outer write fails in turn, End does not take that for a
  // refusal.
  if (g_frame != nullptr && m_state->deviceFailed) g_frame->deviceFailed = true;
  delete m_state;
}

OperationReturn WriteFrame::Refused() { return OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE); }

// A preview does not set `applying`, so its failures pass without a fault.
void WriteFrame::End(const OperationReturn& result) {
  if (m_state == nullptr || !m_state->applying || m_state->steps || m_state->deviceFailed ||
      result.IsSuccess()) {
    return;
  }
  Common::string what = "answers " + result.GetValueString(OperationReturn::ATTR_NAME_STATUS);
  if (result.HasAttribute(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON))
    what += " " + result.GetValueString(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON);
  if (result.HasAttribute(OperationReturn::ATTR_NAME_ARGUMENT_NAME))
    what += " " + result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME);
  Fault(WriteFault::kRefusalWhileApplying, Named(m_state, what.CStr()));
}

namespace {

// The plan made complete at the point of the outermost write: what it holds
// back afterwards on the top-level device of the device it runs on.
void CompletePlan(WriteFrame::State* frame) {
  // A step is left out: the plan it adds to was completed at the outer write's point.
  if (frame->outer != nullptr || frame->device == nullptr) return;
  // With root, controller, array and logical drive, a write on the logical drive climbs to the
  // controller, whose parent has no parent. A write on the root itself works out nothing.
  Device* top = frame->device;
  while (top->HasParent() && top->GetParent()->HasParent()) top = top->GetParent().Get();
  if (top->HasParent()) PlanTasksHeldBack(*top, frame->operation);
}

}  // namespace

bool Apply(OperationReturn& result) {
  if (!result.IsSuccess()) return false;
  WriteFrame::State* frame = g_frame;
  if (frame == nullptr || frame->applying) return true;
  // Done before `applying` is set, so a change that asks WithholdsChange while the filters run is
  // still withheld.
  CompletePlan(frame);
  if (frame->run != nullptr) frame->run->m_reached = true;
  if (frame->preview) return false;
  frame->applying = true;
  return true;
}

bool ApplyInSteps(OperationReturn& result) {
  if (!result.IsSuccess()) return false;
  WriteFrame::State* frame = g_frame;
  if (frame == nullptr) return true;
  // Set even when the write already applies, so End also accepts later refusals of a write that
  // called Apply before.
  frame->steps = true;
  if (frame->applying) return true;
  CompletePlan(frame);
  if (frame->run != nullptr) {
    frame->run->m_reached = true;
    frame->run->m_steps = true;
  }
  if (frame->preview) {
    result = OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    AttributePublisher::Publish(
        result, Attribute(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, kReasonPreviewNotPossible));
    return false;
  }
  frame->applying = true;
  return true;
}

bool WithholdsChange(const char* what) {
  WriteFrame::State* frame = g_frame;
  if (frame == nullptr || frame->applying) return false;
  Fault(WriteFault::kChangeWhileChecking, Named(frame, what));
  return true;
}

bool IsWriting() { return g_frame != nullptr; }

bool IsChecking() { return g_frame != nullptr && !g_frame->applying; }

void NoteDeviceFailure() {
  // A failure while checking is not noted; it would otherwise hide a refusal made after the point.
  if (g_frame != nullptr && g_frame->applying) g_frame->deviceFailed = true;
}

WritePlan* CurrentWritePlan() { return g_frame != nullptr ? g_frame->plan : nullptr; }

WriteFaultHandler SetWriteFaultHandler(WriteFaultHandler handler) {
  const WriteFaultHandler replaced = g_handler;
  g_handler = handler != nullptr ? handler : DefaultFaultHandler;
  return replaced;
}

}  // namespace Core
