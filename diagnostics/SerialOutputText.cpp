/*
 * Checks a serial log's header against its buffer and joins the ring's two parts, oldest first.
 */
#include "diagnostics/SerialOutputText.h"

#include "diagnostics/HostOrderFields.h"

namespace {

constexpr uint32_t kTextStart = 1024;

}  // namespace

bool UnrollSerialOutput(const uint8_t* buffer, uint32_t size, Common::string& text) {
  if (size < kTextStart) return false;
  const uint32_t length = ReadHost32(buffer + 8);
  const uint32_t wrapped = ReadHost32(buffer + 12);
  const uint32_t splitOffset = ReadHost32(buffer + 16);
  // The length is tested against 1024 before the subtraction, which therefore cannot wrap.
  if (length < kTextStart || length > size || splitOffset > length - kTextStart) return false;
  const char* start = reinterpret_cast<const char*>(buffer) + kTextStart;
  const uint32_t area = length - kTextStart;
  const Common::string newer(start, splitOffset);
  if (wrapped == 0) {
    text = newer;
    return true;
  }
  // Starting at the area's end yields no older text unless a line feed is found; the partly
  // overwritten line is skipped.
  uint32_t older = area;
  for (uint32_t at = splitOffset; at < area; ++at) {
    if (start[at] == '\n') {
      older = at + 1;
      break;
    }
  }
  text = Common::string(start + older, area - older);
  text.Append(newer);
  return true;
}
