#pragma once

// The bases of controller (BMIC) and SCSI commands. A command owns its data
// block and its status; it is performed on a device interface, which may be
// used by one thread at a time. Perform blocks for the whole exchange,
// including the waits between retries (taken on Platform::GetClock()).

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "commands/ScsiStatus.h"
#include "common/Any.h"

class BmicCommand : public SCSIStatus {
 public:
  static constexpr uint8_t kDefaultRetryLimit = 60;
  static constexpr uint32_t kRetryWaitMilliseconds = 2000;
  static constexpr uint32_t kSenseBufferSize = 32;

  ~BmicCommand() override;

  // Sends the command. While the reply is CHECK CONDITION with UNIT
  // ATTENTION, NOT READY with ASC 4 or ILLEGAL REQUEST with ASC 4, sends it
  // again, up to 1 + the retry limit attempts; when the limit is not 0 each
  // such reply is followed by the trace line "BMIC COMMAND RETRY" and a
  // 2000 ms sleep. Every attempt starts with cleared result fields and sense.
  // True on success (command status 2 and 3 count as success, and so does a
  // buffer underrun of a data-out request); false with the status recorded,
  // or not delivered (kNotDelivered) when no transport answered.
  bool Perform(BMICDevice* device);
  bool Perform(BMICDevice& device) { return Perform(&device); }

  void SetCacheNoStore(const uint8_t& value) { m_noStore = value; }
  void SetCacheBypass(const uint8_t& value) { m_bypass = value; }
  void SetCacheMerge(const uint8_t& value) { m_merge = value; }
  void SetTimeout(const uint32_t& value) { m_timeout = value; }
  // Retries after the first attempt; 0 means a single attempt.
  void SetRetryLimit(const uint8_t& value) { m_retryLimit = value; }

 protected:
  BmicCommand();

  virtual void PreSend();
  // Fills and sends the request (once per attempt); the result of Send.
  virtual bool Execute(BMICDevice& device, BmicRequest& request) = 0;
  virtual void PostReceive();

  // Called by Execute when a reply's own lengths do not fit its buffer: the
  // command then fails with kInvalidReply.
  void MarkInvalidReply() { m_invalidReply = true; }

 private:
  static bool IsRetryable(const BmicRequest& request);

  uint8_t m_noStore = 0;
  uint8_t m_bypass = 0;
  uint8_t m_merge = 0;
  uint32_t m_timeout = 0;
  uint8_t m_retryLimit = kDefaultRetryLimit;
  bool m_invalidReply = false;
};

class ScsiCommand : public SCSIStatus {
 public:
  static constexpr uint32_t kSenseBufferSize = 32;

  ~ScsiCommand() override;

  // Sends the command once (no retries). True on success; a data-out request
  // that ends in a buffer underrun counts as success. A command that reached
  // no transport fails as not delivered (kNotDelivered); one whose exchanges
  // went well but whose reply it could not use fails as kInvalidReply.
  bool Perform(SCSIDevice* device);
  bool Perform(SCSIDevice& device) { return Perform(&device); }

  void SetCacheNoStore(const uint8_t& value) { m_noStore = value; }
  void SetCacheBypass(const uint8_t& value) { m_bypass = value; }
  void SetCacheMerge(const uint8_t& value) { m_merge = value; }
  void SetTimeout(const uint32_t& value) { m_timeout = value; }

 protected:
  ScsiCommand();

  virtual bool Execute(SCSIDevice& device, ScsiRequest& request) = 0;

  void MarkInvalidReply() { m_invalidReply = true; }
  // The device Perform was called with (Execute sees it through a recorder
  // of its answers); valid during Execute.
  SCSIDevice& Target() { return *m_target; }

 private:
  SCSIDevice* m_target = nullptr;
  uint8_t m_noStore = 0;
  uint8_t m_bypass = 0;
  uint8_t m_merge = 0;
  uint32_t m_timeout = 0;
  bool m_invalidReply = false;
};

// Command pointers travel in operation arguments (Core::AttributeValue boxes).
// A box holds the base pointer type, so a derived command is boxed as
// BmicCommand* or ScsiCommand*. The box neither owns nor copies the command;
// two boxes are equal when they point to the same command, and the text of
// one is empty.
template <>
struct Common::AnyTraits<BmicCommand*> {
  static Common::string ToString(BmicCommand*) { return Common::string(); }
  static bool Equals(BmicCommand* a, BmicCommand* b) { return a == b; }
};

template <>
struct Common::AnyTraits<ScsiCommand*> {
  static Common::string ToString(ScsiCommand*) { return Common::string(); }
  static bool Equals(ScsiCommand* a, ScsiCommand* b) { return a == b; }
};
