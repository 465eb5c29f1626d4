// The serial output buffer: a 1024-byte header of big-endian words, then
// the text area, a ring the controller writes its log into. Once the log
// outgrows the area the writer wraps to the area's start, so the buffer
// holds the newest text up to the split offset and older text after it.

#include "selksim/SerialOutput.h"

#include <algorithm>

#include "selksim/Layout.h"
#include "selksim/Scenario.h"

namespace SelkSim {

namespace {

constexpr uint32_t kSerialHeaderSize = 1024;
constexpr uint32_t kMaxSize = 1u << 20;

std::string StartLine(const Controller& c) {
  return "Controller " + c.serial + " firmware " + c.firmware + " started\n";
}

}  // namespace

Completion SerialOutputBuffer(const Controller& c, uint32_t allocation, Transfer& transfer) {
  const SerialOutput& s = c.serialOutput;
  const std::string log = StartLine(c) + s.text;
  const uint32_t area = s.size - kSerialHeaderSize;
  std::vector<uint8_t> data(s.size, 0);
  for (size_t k = 0; k < log.size(); ++k) data[kSerialHeaderSize + k % area] = uint8_t(log[k]);
  const bool wrapped = log.size() > area;
  const uint32_t split = uint32_t(log.size() % area);
  PutBig(data.data(), s.version, 4);
  PutBig(data.data() + 4, 0xA5A55A5Au, 4);
  PutBig(data.data() + 8, s.size, 4);
  PutBig(data.data() + 12, wrapped ? 1 : 0, 4);
  PutBig(data.data() + 16, wrapped ? split : uint32_t(log.size()), 4);
  PutBig(data.data() + 20, s.lockupValid, 4);
  PutBig(data.data() + 24, s.lockupCode, 4);
  if (s.version <= 1) {
    // Old formats send the whole buffer as big-endian words: the text's
    // bytes go out reversed in each group of four.
    for (uint32_t at = kSerialHeaderSize; at + 4 <= s.size; at += 4)
      std::reverse(data.begin() + at, data.begin() + at + 4);
  }
  return ReplyUpTo(std::move(data), allocation, transfer);
}

void LogSerialOutput(Controller& controller, const std::string& line) {
  controller.serialOutput.text += line + "\n";
  // Keep what the largest buffer could show, not the whole history.
  if (controller.serialOutput.text.size() > 2 * kMaxSize)
    controller.serialOutput.text.erase(0, controller.serialOutput.text.size() - kMaxSize);
}

bool ReadSerialOutput(const nlohmann::json& member, SerialOutput& out, std::string& error) {
  if (!member.is_object()) {
    error = "expected an object";
    return false;
  }
  for (auto it = member.begin(); it != member.end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& value = it.value();
    if (key == "text") {
      if (value.is_string()) {
        out.text = value.get<std::string>();
      } else if (value.is_object() && value.size() == 1 && value.contains("hex") &&
                 value["hex"].is_string()) {
        std::vector<uint8_t> bytes;
        if (!ParseHex(value["hex"].get<std::string>(), bytes)) {
          error = "text: bad hexadecimal bytes";
          return false;
        }
        out.text.assign(bytes.begin(), bytes.end());
      } else {
        error = "text: expected a text";
        return false;
      }
      continue;
    }
    if (!value.is_number_unsigned() || value.get<uint64_t>() > 0xFFFFFFFFu) {
      error = key + ": expected an unsigned 32-bit number";
      return false;
    }
    const uint32_t number = uint32_t(value.get<uint64_t>());
    if (key == "version") {
      out.version = number;
    } else if (key == "size") {
      if (number < kSerialHeaderSize + 4 || number > kMaxSize || number % 4 != 0) {
        error = "size: expected a multiple of 4 from 1028 to 1048576";
        return false;
      }
      out.size = number;
    } else if (key == "lockupValid") {
      out.lockupValid = number;
    } else if (key == "lockupCode") {
      out.lockupCode = number;
    } else {
      error = key + ": unknown member";
      return false;
    }
  }
  return true;
}

void WriteSerialOutput(const SerialOutput& in, nlohmann::json& controller) {
  const SerialOutput fresh;
  if (in.version == fresh.version && in.size == fresh.size && in.text.empty() && in.lockupValid == 0 &&
      in.lockupCode == 0)
    return;
  controller["serialOutput"] = {{"version", in.version},
                                {"size", in.size},
                                {"text", TextJson(in.text)},
                                {"lockupValid", in.lockupValid},
                                {"lockupCode", in.lockupCode}};
}

}  // namespace SelkSim
