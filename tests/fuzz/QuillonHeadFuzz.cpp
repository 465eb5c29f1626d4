// Fuzz target: the check of a request head as a connection brings it. The
// first two bytes set the limits, the rest is what came in. A complete head
// ends with its empty line within the limit and checks the same on its
// own; a refusal stands whatever comes after; only a head within the limit
// waits for more. What follows a complete head is read as a trailer of
// "name:value" lines, whose check refuses with a reason or passes fields
// of a token name and a visible value alone, within the fields left. What
// follows a complete head is also followed as a chunked body: in pieces it
// reads as whole, and the data its sizes announce only grows.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quillon/ChunkSizes.h"
#include "quillon/RequestHead.h"

using Quillon::CheckRequestHead;
using Quillon::CheckTrailer;
using Quillon::HeadCheck;
using Quillon::HeadField;

namespace {

// The "name:value" lines of `text`, a line without a colon a name alone.
std::vector<HeadField> Fields(std::string_view text) {
  std::vector<HeadField> fields;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    const size_t colon = std::min(line.find(':'), line.size());
    fields.push_back({line.substr(0, colon), line.substr(std::min(colon + 1, line.size()))});
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return fields;
}

bool Token(std::string_view text) {
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return !text.empty();
}

bool Visible(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte == 0x7f)) return false;
  }
  return true;
}

void CheckTrailerOf(std::string_view trailer, size_t headFields, size_t maxFields) {
  const std::vector<HeadField> fields = Fields(trailer);
  const HeadCheck check = CheckTrailer(fields, {{"X-Head", "1"}}, headFields, maxFields);
  if (check.verdict == HeadCheck::Verdict::kIncomplete) std::abort();
  if (check.verdict == HeadCheck::Verdict::kRefused) {
    if ((check.status != 400 && check.status != 431) || check.why.empty()) std::abort();
    return;
  }
  if (headFields + fields.size() > maxFields) std::abort();
  for (const HeadField& field : fields) {
    if (!Token(field.name) || !Visible(field.value)) std::abort();
  }
}

void FollowChunks(std::string_view body, size_t cut) {
  Quillon::ChunkSizes whole, pieces;
  whole.Take(body);
  uint64_t announced = 0;
  for (size_t at = 0; at < body.size(); at += cut) {
    pieces.Take(body.substr(at, cut));
    if (pieces.Announced() < announced) std::abort();
    announced = pieces.Announced();
  }
  if (whole.Announced() != pieces.Announced() || whole.Following() != pieces.Following()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t maxBytes = 1 + data[0], maxFields = data[1] % 16, maxBody = 1000;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const HeadCheck check = CheckRequestHead(bytes, maxBytes, maxFields, maxBody);
  switch (check.verdict) {
    case HeadCheck::Verdict::kIncomplete:
      if (bytes.size() > maxBytes) std::abort();
      break;
    case HeadCheck::Verdict::kComplete: {
      if (check.length == 0 || check.length > maxBytes || check.length > bytes.size()) std::abort();
      if (bytes[check.length - 1] != '\n') std::abort();
      const std::string head = bytes.substr(0, check.length);
      const HeadCheck alone = CheckRequestHead(head, maxBytes, maxFields, maxBody);
      if (alone.verdict != HeadCheck::Verdict::kComplete || alone.length != check.length) std::abort();
      if (CheckRequestHead(head.substr(0, head.size() - 1), maxBytes, maxFields, maxBody).verdict !=
          HeadCheck::Verdict::kIncomplete)
        std::abort();
      if (head.find('\0') != std::string::npos) std::abort();
      if (alone.fields != check.fields || check.fields > maxFields) std::abort();
      CheckTrailerOf(std::string_view(bytes).substr(check.length), check.fields, maxFields);
      FollowChunks(std::string_view(bytes).substr(check.length), 1 + data[1] / 16);
      break;
    }
    case HeadCheck::Verdict::kRefused: {
      const int status = check.status;
      if (status != 400 && status != 413 && status != 414 && status != 431 && status != 501 && status != 505)
        std::abort();
      if (check.why.empty()) std::abort();
      if (CheckRequestHead(bytes + "\r\n\r\n", maxBytes, maxFields, maxBody).verdict !=
          HeadCheck::Verdict::kRefused)
        std::abort();
      break;
    }
  }
  return 0;
}
