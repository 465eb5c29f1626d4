#include "common/Stopwatch.h"

#include "platform/Clock.h"

namespace Common {

namespace {

int32_t Now() { return static_cast<int32_t>(Platform::GetClock().MillisecondsSinceStart()); }

}  // namespace

Stopwatch::Stopwatch() : m_start(Now()) {}

void Stopwatch::Restart() { m_start = Now(); }

float Stopwatch::ElapsedSeconds() const {
  // Unsigned difference: stays right when the 32-bit count wraps.
  int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(Now()) - static_cast<uint32_t>(m_start));
  return static_cast<float>(elapsed) / 1000.0f;
}

}  // namespace Common
