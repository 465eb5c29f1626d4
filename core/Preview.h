#pragma once

// A write asked only what it would answer. While a Preview is in scope on
// the request thread, the operation runs every check it runs as a write,
// and each path that would change something outside the operation (a
// command or library call that changes a device, a change of the call
// cache's state, a rescan or re-enumeration of the held tree, a device
// added to it) asks Withholds() first: while a preview is active it answers
// true, and the path then changes nothing and fails as a request that was
// not carried out. The preview notes that the write got that far: past every
// check before its first change, it would have sent.
//
// What an operation changes in the tree and undoes before it returns (a
// pending array its planning puts below the controller) is no change.
//
// Locking: under the engine lock, on the thread that performs the operation.

namespace Core {

class Preview {
 public:
  // Becomes the thread's active preview until it goes out of scope.
  Preview();
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // The thread's active preview, or null when writes are carried out.
  static Preview* Active();
  // The gate: true while a preview is active, which then notes that the
  // write reached a change; false (carry it out) otherwise.
  static bool Withholds();

  // Whether the write reached a change that was withheld.
  bool Reached() const { return m_reached; }
  // Whether the thread's active preview withheld a change (false without one).
  static bool HasWithheld();

  // Called by a write of several steps once the preview withheld the first
  // one's change: what the later steps check and do depends on how the
  // controller carried out the first, so the preview cannot tell what the
  // write would answer.
  static void CannotTell();
  bool Undecided() const { return m_undecided; }

 private:
  Preview* m_outer;
  bool m_reached = false;
  bool m_undecided = false;
};

// The failure reason of a preview that cannot tell what the write would
// answer.
inline constexpr char kReasonPreviewNotPossible[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE";

}  // namespace Core
