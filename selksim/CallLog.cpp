// The call log and call faults of the control API.

#include "selksim/CallLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "tables/Selk.h"

namespace SelkSim {
namespace {

// The last calls, as many as the capacity holds: once full, each call
// overwrites the oldest. Its memory is bounded from the start: the entries
// are taken with the capacity, and an entry holds its call's bytes and no
// more (one that took over the buffers of every call it held would keep the
// largest of them for good).
class CallRing {
 public:
  // Taking the full capacity here means the push_back calls in Add stay within it and never
  // reallocate.
  explicit CallRing(size_t capacity) : m_capacity(capacity) { m_calls.reserve(capacity); }

  void Add(const Control::LibraryCall& call) {
    if (m_capacity == 0) return;
    if (m_calls.size() < m_capacity) {
      m_calls.push_back(call);
      return;
    }
    // The ring is full here. Moving a fresh copy in hands the slot buffers sized for this call and
    // frees the old ones; a plain copy assignment could write into the old, larger buffers and
    // keep them.
    m_calls[m_oldest] = Control::LibraryCall(call);
    // With capacity 3 and calls A, B, C, D, the last lands in slot 0 and m_oldest becomes 1, so
    // InOrder reads slots 1, 2, 0: B, C, D.
    m_oldest = (m_oldest + 1) % m_capacity;
  }

  std::vector<Control::LibraryCall> InOrder() const {
    std::vector<Control::LibraryCall> calls;
    calls.reserve(m_calls.size());
    // From the oldest entry to the end, then the wrapped part before it. Until the ring is full
    // m_oldest is 0, so the second insert adds nothing.
    calls.insert(calls.end(), m_calls.begin() + ptrdiff_t(m_oldest), m_calls.end());
    calls.insert(calls.end(), m_calls.begin(), m_calls.begin() + ptrdiff_t(m_oldest));
    return calls;
  }

  void Clear() {
    m_calls.clear();
    // Add appends from slot 0 again after a clear, so the oldest entry must be there too. The
    // vector keeps its reserved memory.
    m_oldest = 0;
  }

  // Keeps the newest calls that fit.
  void SetCapacity(size_t capacity) {
    std::vector<Control::LibraryCall> kept;
    // Allocated before any entry is moved, so if this throws the log is still intact.
    kept.reserve(capacity);
    const size_t size = m_calls.size();
    // Skips the oldest entries that no longer fit: 5 held and a capacity of 3 start at i = 2,
    // counted from the oldest. With an empty log the loop does not run, so the modulo by size is
    // never reached with zero.
    for (size_t i = size - std::min(size, capacity); i < size; ++i) {
      kept.push_back(std::move(m_calls[(m_oldest + i) % size]));
    }
    m_calls.swap(kept);
    // The kept entries now lie oldest first from slot 0, which is right both for appending and, if
    // they fill the new capacity, for overwriting next.
    m_oldest = 0;
    m_capacity = capacity;
  }

  size_t Capacity() const { return m_capacity; }

  size_t HeldBytes() const {
    // Counts reserved slots, not just filled ones, so an empty log still reports the memory it
    // holds.
    size_t bytes = m_calls.capacity() * sizeof(Control::LibraryCall);
    for (const Control::LibraryCall& call : m_calls) {
      bytes += call.data.capacity() + call.cdb.capacity() + call.lunAddress.capacity();
    }
    return bytes;
  }

 private:
  size_t m_capacity;
  std::vector<Control::LibraryCall> m_calls;
  size_t m_oldest = 0;
};

// SELKSIM_CALL_LOG_ENTRIES, a decimal number (0: no log); else the default.
size_t CapacityFromEnvironment() {
  const char* text = std::getenv("SELKSIM_CALL_LOG_ENTRIES");
  if (text == nullptr || *text == '\0') return Control::kDefaultCallLogEntries;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not reset it on success, so a stale value would look
  // like a failure.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // A leftover character rejects input such as "12k". The minus sign needs its own test because
  // strtoull accepts it and negates in unsigned arithmetic, which can turn a negative number into
  // a small, valid-looking one.
  if (*end != '\0' || errno != 0 || text[0] == '-' || value > Control::kMaxCallLogEntries) {
    std::fprintf(stderr, "selksim: SELKSIM_CALL_LOG_ENTRIES=%s is not a number up to %zu; %zu entries kept\n",
                 text, Control::kMaxCallLogEntries, Control::kDefaultCallLogEntries);
    return Control::kDefaultCallLogEntries;
  }
  return size_t(value);
}

// One mutex guards the log and the fault maps together; every access goes through F() with the
// lock held.
struct Faults {
  std::mutex lock;
  CallRing log{CapacityFromEnvironment()};
  std::map<std::pair<void*, uint32_t>, std::vector<uint8_t>> infoOverrides;
  std::map<std::pair<void*, uint32_t>, uint32_t> infoFailures;
  std::map<std::tuple<void*, uint32_t, uint32_t>, uint32_t> enumFailures;
  std::map<uint32_t, uint32_t> openFailures;
  std::map<std::pair<void*, uint8_t>, uint32_t> controlFailures;
};

Faults& F() {
  // Built on first use, which is when the environment variable is read; later changes to it have
  // no effect. Never deleted, so calls made during static destruction still find it.
  static Faults* const faults = new Faults();
  return *faults;
}

// Limit for each copied buffer. A write of 100000 bytes logs the first 65536, while dataLength
// still says 100000.
constexpr size_t kMaxLoggedBytes = 1 << 16;

}  // namespace

// Logging and the fault lookup share one lock, so a call is logged even when a fault answers it.
// On false, status and buffer are untouched and the caller must carry on with the call.
bool InterceptCall(const Control::LibraryCall& call, void* buffer, uint32_t* length, uint32_t* status) {
  Faults& f = F();
  std::lock_guard<std::mutex> guard(f.lock);
  f.log.Add(call);
  switch (call.kind) {
    case Control::CallKind::Open: {
      auto found = f.openFailures.find(call.code);
      if (found == f.openFailures.end()) return false;
      *status = found->second;
      return true;
    }
    case Control::CallKind::Enum: {
      auto found = f.enumFailures.find({call.handle, call.code, call.index});
      // A fault for the exact index wins over the one for every index: with both set for index 2,
      // index 3 gets the general status.
      if (found == f.enumFailures.end()) found = f.enumFailures.find({call.handle, call.code, 0xFFFFFFFFu});
      if (found == f.enumFailures.end()) return false;
      *status = found->second;
      return true;
    }
    case Control::CallKind::GetInfo: {
      // Checked before the overrides, so a failure hides an override set for the same handle and
      // class.
      auto failed = f.infoFailures.find({call.handle, call.code});
      if (failed != f.infoFailures.end()) {
        *status = failed->second;
        return true;
      }
      auto found = f.infoOverrides.find({call.handle, call.code});
      if (found == f.infoOverrides.end()) return false;
      if (buffer == nullptr || length == nullptr || *length != found->second.size()) {
        *status = SELK_STATUS_BAD_LENGTH;
        return true;
      }
      std::memcpy(buffer, found->second.data(), found->second.size());
      *status = SELK_STATUS_SUCCESS;
      return true;
    }
    case Control::CallKind::Control: {
      // DescribeControl fills opcode for this code alone; for others it stays 0 and would match a
      // fault set for opcode 0.
      if (call.code != SELK_CONTROL_BMIC) return false;
      auto found = f.controlFailures.find({call.handle, call.opcode});
      if (found == f.controlFailures.end()) return false;
      *status = found->second;
      return true;
    }
    default:
      return false;
  }
}

namespace Control {

std::vector<LibraryCall> CallLog() {
  std::lock_guard<std::mutex> guard(F().lock);
  // The copy is finished before the guard releases the lock, so later calls do not alter what the
  // caller holds.
  return F().log.InOrder();
}

void ClearCallLog() {
  std::lock_guard<std::mutex> guard(F().lock);
  F().log.Clear();
}

bool SetCallLogEntries(size_t entries) {
  if (entries > kMaxCallLogEntries) return false;
  std::lock_guard<std::mutex> guard(F().lock);
  F().log.SetCapacity(entries);
  return true;
}

size_t CallLogEntries() {
  std::lock_guard<std::mutex> guard(F().lock);
  return F().log.Capacity();
}

size_t CallLogHeldBytes() {
  std::lock_guard<std::mutex> guard(F().lock);
  return F().log.HeldBytes();
}

void OverrideInfo(void* handle, uint32_t infoClass, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(F().lock);
  // Setting the same handle and class again replaces the earlier bytes.
  F().infoOverrides[{handle, infoClass}] = bytes;
}

void FailInfo(void* handle, uint32_t infoClass, uint32_t status) {
  std::lock_guard<std::mutex> guard(F().lock);
  F().infoFailures[{handle, infoClass}] = status;
}

void FailEnum(void* parent, uint32_t kind, uint32_t index, uint32_t status) {
  std::lock_guard<std::mutex> guard(F().lock);
  F().enumFailures[{parent, kind, index}] = status;
}

void FailOpen(uint32_t kind, uint32_t status) {
  std::lock_guard<std::mutex> guard(F().lock);
  F().openFailures[kind] = status;
}

void FailControlOpcode(void* handle, uint8_t opcode, uint32_t status) {
  std::lock_guard<std::mutex> guard(F().lock);
  F().controlFailures[{handle, opcode}] = status;
}

// Leaves the log and its capacity alone. The maps are emptied under one lock, so no call sees only
// some of the faults removed.
void ClearCallFaults() {
  std::lock_guard<std::mutex> guard(F().lock);
  F().controlFailures.clear();
  F().infoOverrides.clear();
  F().infoFailures.clear();
  F().enumFailures.clear();
  F().openFailures.clear();
}

}  // namespace Control

// Builds the log entry of a control call from its block; reads only what
// the block's own lengths cover, capped.
Control::LibraryCall DescribeControl(void* handle, uint32_t code, uint32_t direction, const void* block,
                                     const uint32_t* length) {
  Control::LibraryCall call;
  call.kind = Control::CallKind::Control;
  call.handle = handle;
  call.code = code;
  call.direction = direction;
  // The entry is still returned, so a call with a null block is logged with its handle, code and
  // direction.
  if (block == nullptr || length == nullptr) return call;
  // For other directions the data buffer is not copied, and call.data stays empty.
  const bool sending = direction == SELK_DIRECTION_OUT || direction == SELK_DIRECTION_CONTROLLER_OUT;
  auto bytes = [](const void* data, uint32_t count) {
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    return data == nullptr ? std::vector<uint8_t>()
                           : std::vector<uint8_t>(begin, begin + std::min<size_t>(count, kMaxLoggedBytes));
  };
  // The block is cast and read only when the length matches its struct exactly; otherwise the
  // block's fields keep their defaults.
  if (code == SELK_CONTROL_BMIC && *length == sizeof(SelkBmicBlock)) {
    const SelkBmicBlock* b = static_cast<const SelkBmicBlock*>(block);
    call.opcode = b->opcode;
    call.blockNumber = b->blockNumber;
    call.address = b->address;
    call.extraParameter = b->extraParameter;
    call.dataLength = b->dataLength;
    call.senseLength = b->senseLength;
    if (sending) call.data = bytes(b->data, b->dataLength);
  } else if (code == SELK_CONTROL_SCSI && *length == sizeof(SelkScsiBlock)) {
    const SelkScsiBlock* b = static_cast<const SelkScsiBlock*>(block);
    // The library refuses a CDB over 16 bytes; its pointer may cover fewer.
    if (b->cdbLength <= 16) call.cdb = bytes(b->cdb, b->cdbLength);
    call.dataLength = b->dataLength;
    call.senseLength = b->senseLength;
    if (sending) call.data = bytes(b->data, b->dataLength);
  } else if (code == SELK_CONTROL_PASS_THROUGH && *length == sizeof(SelkPassThroughBlock)) {
    const SelkPassThroughBlock* b = static_cast<const SelkPassThroughBlock*>(block);
    // An overlong CDB is left out whole, not cut to 16 bytes.
    if (b->cdbLength <= 16) call.cdb = bytes(b->cdb, b->cdbLength);
    call.lunAddress.assign(b->lunAddress, b->lunAddress + 8);
    call.dataLength = b->dataLength;
    call.senseLength = b->senseLength;
    if (sending) call.data = bytes(b->data, b->dataLength);
  }
  return call;
}

}  // namespace SelkSim
