/*
 * Joins a request's kind, four fields and posted data into one text, and takes such texts and the
 * service's replies apart again. Serialize and Parse must agree on the order and number of parts,
 * because separators alone mark where a part ends. Serialize checks nothing, so a sender asks
 * Refusal first.
 */
#include "zavopipe/PipeText.h"

#include "common/Convert.h"

// Its length must equal kPipeSeparatorLength, by which Parse and SplitReply step over it.
const char kPipeSeparator[] = "**--**";

namespace {

const char kKeyword[] = "REQUESTSIGN";

Common::string Text(const std::string& bytes, size_t start, size_t count) {
  return Common::string(bytes.data() + start, count);
}

// Appends by length, so a zero byte inside the text does not cut it short.
void AppendText(ByteString& out, const Common::string& text) { out.append(text.CStr(), text.Length()); }

bool ParseKind(const std::string& digits, uint32_t& kind) {
  // Ten digits are enough for 4294967295 and cannot overflow the 64-bit value; 4294967296 passes
  // here and fails the range check below.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return false;
  kind = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

PipeRequest::PipeRequest() : m_kind(0) {}

PipeRequest::PipeRequest(uint32_t kind, const Common::string& field1, const Common::string& field2,
                         const Common::string& field3, const Common::string& field4,
                         const Common::string& postedData)
    : m_kind(kind), m_fields{field1, field2, field3, field4}, m_postedData(postedData) {}

ByteString PipeRequest::Serialize() const {
  ByteString text = kKeyword;
  text += kPipeSeparator;
  text += Common::ToString(m_kind).CStr();
  text += kPipeSeparator;
  for (const Common::string& field : m_fields) {
    AppendText(text, field);
    text += kPipeSeparator;
  }
  // No separator follows the posted data, but the one before it is written even when the data is
  // empty, so Parse still counts six.
  AppendText(text, m_postedData);
  return text;
}

std::string PipeRequest::Refusal() const {
  for (int number = 1; number <= 4; ++number) {
    if (Field(number).Find(kPipeSeparator) != Common::string::npos) {
      return "request field " + std::to_string(number) + " holds the separator " + kPipeSeparator;
    }
  }
  return std::string();
}

bool PipeRequest::Parse(const ByteString& text, PipeRequest& out, std::string& problem) {
  const std::string head = std::string(kKeyword) + kPipeSeparator;
  // A text shorter than the head compares unequal, so it is refused here without reading past its
  // end.
  if (text.compare(0, head.size(), head) != 0) {
    problem = "the request does not begin with " + head;
    return false;
  }
  // The kind and four fields end at the next five separators; whatever
  // follows the last of them is the posted data, separators included.
  size_t start = head.size();
  std::string parts[5];
  for (std::string& part : parts) {
    size_t end = text.find(kPipeSeparator, start);
    if (end == std::string::npos) {
      problem = "the request has fewer than six separators";
      return false;
    }
    part = text.substr(start, end - start);
    // The next part starts behind the separator; after the fifth pass `start` is where the posted
    // data begins, at most the text's size.
    start = end + kPipeSeparatorLength;
  }
  uint32_t kind = 0;
  if (!ParseKind(parts[0], kind)) {
    problem = "the request's kind \"" + parts[0] + "\" is not a 32-bit decimal number";
    return false;
  }
  // Assigned only after every check has passed, which keeps `out` untouched on failure.
  out = PipeRequest(kind, Text(parts[1], 0, parts[1].size()), Text(parts[2], 0, parts[2].size()),
                    Text(parts[3], 0, parts[3].size()), Text(parts[4], 0, parts[4].size()),
                    Text(text, start, text.size() - start));
  return true;
}

std::vector<Common::string> SplitString(const Common::string& text, Common::string delimiter) {
  std::vector<Common::string> parts;
  size_t position = 0;
  for (;;) {
    size_t found = text.Find(delimiter, position);
    if (found == Common::string::npos) {
      parts.push_back(Common::string(text.CStr() + position, text.Length() - position));
      return parts;
    }
    parts.push_back(Common::string(text.CStr() + position, found - position));
    // Steps over the whole delimiter: "a,,b" cut at "," gives "a", "" and "b". An empty delimiter
    // would add nothing here, and the loop might never end.
    position = found + delimiter.Length();
  }
}

PipeReply SplitReply(const ByteString& reply) {
  PipeReply result;
  size_t found = reply.find(kPipeSeparator);
  if (found == std::string::npos) return result;
  result.m_header = Text(reply, 0, found);
  // For "text/html**--**a**--**b" the separator is found at 9, so the body starts at 15 and is
  // "a**--**b".
  size_t body = found + kPipeSeparatorLength;
  result.m_body = Text(reply, body, reply.size() - body);
  // Tells a reply that is just a separator, with both parts empty, from one without any.
  result.m_split = true;
  return result;
}
