#pragma once
// The request that zavopipe sends to the service and the reply it gets back:
// texts whose parts are joined by the separator "**--**", with no length
// prefix, escaping or terminator.
//
// Request: "REQUESTSIGN", the kind in decimal, request fields 1 to 4, then the
// posted data, each behind a separator. The posted data is everything after
// the sixth separator and may hold the separator itself; fields 1 to 4 may
// not (Refusal). Reply: the content type, a separator, the body.

#include <cstdint>
#include <string>
#include <vector>

#include "common/String.h"

// A length and that many bytes, any byte value, no terminator.
using ByteString = std::string;

extern const char kPipeSeparator[];  // "**--**"
constexpr size_t kPipeSeparatorLength = 6;

class PipeRequest {
 public:
  // Kind 0, every text empty.
  PipeRequest();
  PipeRequest(uint32_t kind, const Common::string& field1, const Common::string& field2,
              const Common::string& field3, const Common::string& field4, const Common::string& postedData);

  // The request text.
  ByteString Serialize() const;
  // Empty when the request may be sent; otherwise why not. A field 1 to 4
  // that holds the separator would forge the fields behind it.
  std::string Refusal() const;

  // Reads a request text. False, with the reason in `problem` and `out`
  // unchanged, when it does not begin with the keyword and a separator, has
  // fewer than six separators, or its kind is not a 32-bit decimal number.
  static bool Parse(const ByteString& text, PipeRequest& out, std::string& problem);

  uint32_t Kind() const { return m_kind; }
  // Request field 1 to 4.
  const Common::string& Field(int number) const { return m_fields[number - 1]; }
  const Common::string& PostedData() const { return m_postedData; }

 private:
  uint32_t m_kind;
  Common::string m_fields[4];
  Common::string m_postedData;
};

class PipeReply {
 public:
  Common::string Header() const { return m_header; }
  Common::string Body() const { return m_body; }
  // True when the reply held a separator; header and body are empty otherwise.
  bool IsSplit() const { return m_split; }

 private:
  friend PipeReply SplitReply(const ByteString& reply);
  Common::string m_body;
  Common::string m_header;
  bool m_split = false;
};

// The parts of `text` between non-overlapping occurrences of `delimiter`,
// left to right, empty parts kept: k occurrences give k + 1 parts. The
// delimiter must not be empty.
std::vector<Common::string> SplitString(const Common::string& text, Common::string delimiter);

// Header before the first separator, body after it: a body that holds the
// separator stays whole. Without a separator both stay empty.
PipeReply SplitReply(const ByteString& reply);
