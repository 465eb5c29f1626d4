#pragma once

#include <cstdint>

#include "common/String.h"

namespace Common {

// Base of value classes that can render themselves as text. The default text
// is empty; Common::time is the one class here that gives another.
class Convertible {
 public:
  Convertible() = default;
  Convertible(const Convertible&) = default;
  Convertible& operator=(const Convertible&) = default;
  virtual ~Convertible() = default;

  virtual string ToString() const;
};

// A point in time: signed seconds since 1 January 1970 (UTC).
class time : public Convertible {
 public:
  // The current time of the process clock (Platform::GetClock).
  time();
  explicit time(int64_t seconds);

  int64_t Seconds() const { return m_seconds; }

  // Local time as "YYYY:MM:DD:hh:mm:ss" (year, month 1-12, day, hour,
  // minute, second, each zero-padded). Empty when the time cannot be
  // converted to local time.
  string ToString() const override;

 private:
  int64_t m_seconds;
};

}  // namespace Common
