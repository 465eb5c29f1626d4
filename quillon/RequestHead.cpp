/*
 * Decides from raw bytes whether a request head is unfinished, acceptable or to be refused with a
 * status and a line of text. CheckRequestHead keeps nothing between calls: it scans from the first
 * byte each time, so a caller passes all the bytes gathered so far, again and again, until the
 * verdict is no longer kIncomplete. It checks the request line first, then each header field, and
 * last the rules that need the whole head. CheckTrailer later applies the same name and value
 * rules to a chunked body's trailer, and needs the field count that the head check returned.
 */
#include "quillon/RequestHead.h"

#include <algorithm>
#include <cstring>

namespace Quillon {
namespace {

bool IsTokenChar(unsigned char c) {
  // strchr also matches the terminating NUL of its string, so without the test for '\0' a NUL byte
  // would pass as a token character.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsTokenChar(c); });
}

// Visible characters, spaces and tabs, and the bytes of non-ASCII text.
bool IsFieldValue(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and fail
    // the comparison with 0x20. An empty value passes.
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
}

bool IsTarget(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7f;
  });
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view name, std::string_view expected) {
  // The sizes are compared first because std::equal reads as many characters of `expected` as
  // `name` has. Only ASCII letters are folded, whatever the locale.
  return name.size() == expected.size() &&
         std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) ==
                  (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
         });
}

HeadCheck Refused(int status, std::string why) {
  HeadCheck check;
  check.verdict = HeadCheck::Verdict::kRefused;
  check.status = status;
  check.why = std::move(why);
  return check;
}

// Empty when the request line passes.
HeadCheck CheckRequestLine(std::string_view line) {
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  const std::string_view version = second == std::string_view::npos ? "" : line.substr(second + 1);
  // The test for a missing second space must come first, since the substr calls rely on both
  // positions, and the size test must precede version[6]. Two spaces in a row give an empty
  // target, and a third space further on makes the version longer than 8 characters; both end in
  // 400.
  if (second == std::string_view::npos || !IsToken(line.substr(0, first)) ||
      !IsTarget(line.substr(first + 1, second - first - 1)) || version.size() != 8 ||
      version.compare(0, 5, "HTTP/") != 0 || !IsDigits(version.substr(5, 1)) || version[6] != '.' ||
      !IsDigits(version.substr(7, 1)))
    return Refused(400, "The request line is not a method, a target and an HTTP version, one space apart.");
  // Reached only by a well-formed version, so "HTTP/2.0" gets 505 while "http/1.1" has already got
  // 400.
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return Refused(505, "Only HTTP/1.0 and 1.1 are served.");
  // A pass is the default verdict, kIncomplete, which is why the caller tests for kRefused and not
  // for kComplete.
  return HeadCheck();
}

}  // namespace

std::string BodyTooLarge(size_t maxBodyBytes) {
  return "The request's query and body together are larger than " + std::to_string(maxBodyBytes) + " bytes.";
}

HeadCheck CheckRequestHead(std::string_view bytes, size_t maxBytes, size_t maxFields, size_t maxBodyBytes) {
  // Line ends are searched for in the window alone. With maxBytes 100, a head whose last '\n' is
  // byte 100 passes, and one that ends at byte 101 is refused.
  const std::string_view window = bytes.substr(0, maxBytes);
  const bool beyond = bytes.size() > maxBytes;
  const std::string limit = std::to_string(maxBytes);
  bool lineRead = false, hostNamed = false, cookiesGiven = false, coded = false, lengthGiven = false;
  std::string_view length;  // without its leading zeros
  size_t fields = 0, at = 0;
  for (;;) {
    const size_t end = window.find('\n', at);
    if (end == std::string_view::npos) {
      // No line end within the limit: more bytes can help only while the window is not yet full.
      // After that the status tells whether the request line (414) or the header fields (431) used
      // up the room.
      if (!beyond) return HeadCheck();
      if (!lineRead)
        return Refused(414, "The request line is larger than " + limit +
                                " bytes, all that a request's line and header fields may take.");
      return Refused(431, "The request's line and header fields are larger than " + limit + " bytes.");
    }
    std::string_view line = window.substr(at, end - at);
    at = end + 1;
    // Just one carriage return is taken off, so a line ended by CR CR LF still holds one and is
    // refused below.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos)
      return Refused(400, "A line of the request holds a carriage return that does not end it.");
    if (!lineRead) {
      // Skipped empty lines still count toward maxBytes and toward the length returned.
      if (line.empty()) continue;
      HeadCheck refused = CheckRequestLine(line);
      if (refused.verdict == HeadCheck::Verdict::kRefused) return refused;
      lineRead = true;
      continue;
    }
    if (line.empty()) break;

    const size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    // Without a colon `name` is the whole line, and the npos test refuses it before colon + 1 is
    // used. A space before the colon, or a continuation line that starts with a space, fails the
    // token test.
    if (colon == std::string_view::npos || !IsToken(name))
      return Refused(400, "A header line of the request is not a name, a colon and a value.");
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (!IsFieldValue(value)) return Refused(400, "A header field of the request holds a control character.");
    // The library reads the spaces after a value as part of it.
    const bool spaceAfter = line.size() > colon + 1 && (line.back() == ' ' || line.back() == '\t');
    // The library keeps a record of each field, and of each cookie, which a
    // ';' or ',' may begin.
    fields += 1;
    // A Cookie value of "a=1; b=2" adds one separator to the field itself and so counts as 2.
    if (SameName(name, "Cookie"))
      fields +=
          size_t(std::count_if(value.begin(), value.end(), [](char c) { return c == ';' || c == ','; }));
    if (fields > maxFields)
      return Refused(
          431, "The request has more than " + std::to_string(maxFields) + " header fields and cookies.");
    if (SameName(name, "Host")) {
      if (hostNamed) return Refused(400, "The request names its host twice.");
      hostNamed = true;
    } else if (SameName(name, "Cookie")) {
      // The library reads the first field alone.
      if (cookiesGiven) return Refused(400, "The request gives its cookies twice, in two Cookie fields.");
      cookiesGiven = true;
    } else if (SameName(name, "Content-Length")) {
      if (!IsDigits(value) || spaceAfter) return Refused(400, "The request's body length is not a number.");
      // Leading zeros go so that equal lengths compare equal as text: "007" and "7" are the same,
      // and "0" keeps its one digit.
      std::string_view digits = value;
      while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
      if (lengthGiven && digits != length)
        return Refused(400, "The request gives two different body lengths.");
      lengthGiven = true;
      length = digits;
    } else if (SameName(name, "Transfer-Encoding")) {
      if (spaceAfter) return Refused(400, "The request's transfer coding is followed by spaces.");
      // `coded` refuses a second Transfer-Encoding field even when both say "chunked", and a list
      // such as "gzip, chunked" fails the comparison.
      if (coded || !SameName(value, "chunked"))
        return Refused(501, "A request body may come in chunks, in no other transfer coding.");
      coded = true;
    }
  }
  // Tested after the loop so that the order of the two fields makes no difference.
  if (lengthGiven && coded)
    return Refused(400, "The request gives both a body length and a transfer coding.");
  // The digit count is tested first to keep std::stoull from throwing: any 19-digit number fits in
  // 64 bits, but a 20-digit one may not. Only the declared length is compared here; the query is
  // not added to it.
  if (lengthGiven && (length.size() > 19 || std::stoull(std::string(length)) > maxBodyBytes))
    return Refused(413, BodyTooLarge(maxBodyBytes));
  HeadCheck check;
  check.verdict = HeadCheck::Verdict::kComplete;
  // `at` is one past the '\n' of the empty line, which is where the body begins.
  check.length = at;
  check.fields = fields;
  check.chunked = coded;
  return check;
}

HeadCheck CheckTrailer(const std::vector<HeadField>& trailer, const std::vector<HeadField>& head,
                       size_t headFields, size_t maxFields) {
  // The first test keeps the unsigned subtraction from wrapping around. With maxFields 1000 and
  // headFields 990, a trailer of 10 fields passes and one of 11 is refused.
  if (headFields > maxFields || trailer.size() > maxFields - headFields)
    return Refused(431, "The request has more than " + std::to_string(maxFields) +
                            " header fields, cookies and trailer fields.");
  // What quillon and its HTTP library read of a head.
  static constexpr std::string_view kHeadOnly[] = {"Host",           "Content-Length", "Transfer-Encoding",
                                                   "Content-Type",   "Cookie",         "Origin",
                                                   "Sec-Fetch-Site", "Expect",         "Connection"};
  for (const HeadField& field : trailer) {
    if (!IsToken(field.name))
      return Refused(400, "A trailer field of the request is not a name, a colon and a value.");
    if (!IsFieldValue(field.value))
      return Refused(400, "A trailer field of the request holds a control character.");
    const std::string name(field.name);
    for (std::string_view only : kHeadOnly) {
      if (SameName(field.name, only))
        return Refused(400, "The request's trailer gives " + name + ", which only its head may give.");
    }
    for (const HeadField& given : head) {
      if (SameName(field.name, given.name))
        return Refused(400, "The request's trailer gives " + name + " again, after its head.");
    }
  }
  HeadCheck check;
  check.verdict = HeadCheck::Verdict::kComplete;
  return check;
}

}  // namespace Quillon
