#pragma once
// The check of a request's head (its request line and header fields, up to
// the empty line that ends them) as the first bytes of a connection bring
// it, before the HTTP library reads any of it: the library answers a head it
// cannot hold or read with a reply of its own that is sent twice over, or
// with none, so a head it gets must be one it can hold and read.
//
// A head passes when it is at most `maxBytes` long with at most `maxFields`
// header fields and cookies, has a request line of method, origin- or
// other visible target and HTTP/1.0 or HTTP/1.1, and header fields of a
// token name, a colon and a visible value, each line ended by CRLF or LF
// (empty lines before the request line are taken with it). It names one
// host at most, gives its cookies in one field at most (the library reads
// the first alone), one body length at most (the same length given in
// several fields is one), never a body length beside a transfer coding,
// and no transfer coding but chunked; neither with spaces after it, which
// the library would read as part of it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon {

struct HeadCheck {
  enum class Verdict {
    kIncomplete,  // no end yet, within the limits: more must come
    kComplete,    // a whole head that passes
    kRefused,     // a head that does not pass, even with more to come
  };
  Verdict verdict = Verdict::kIncomplete;
  size_t length = 0;     // kComplete: the head's bytes, its empty line included
  size_t fields = 0;     // kComplete: its header fields and cookies, as counted against the limit
  bool chunked = false;  // kComplete: its body comes in chunks
  int status = 0;        // kRefused: the reply's status and its line of text
  std::string why;
};

// Checks `bytes`, the first bytes of a connection (a head and what follows
// it); only the first maxBytes + 1 of them are read. A body longer than
// maxBodyBytes is refused as soon as the head says so.
HeadCheck CheckRequestHead(std::string_view bytes, size_t maxBytes, size_t maxFields, size_t maxBodyBytes);

// The text of a refusal for a body longer than maxBodyBytes.
std::string BodyTooLarge(size_t maxBodyBytes);

// A header or trailer field as the HTTP library read it.
struct HeadField {
  std::string_view name, value;
};

// Checks the trailer of a chunked body as the HTTP library read it, after
// a head of `head` fields. The trailer is never handed on, so a field there
// could only say a second thing about the request: none may repeat a field
// of the head or give one that says how the request is read, where it goes,
// who sends it or what its body is (400). Each is a token name and a
// visible value (400), and at most maxFields - headFields of them come
// (431). kComplete when it passes.
HeadCheck CheckTrailer(const std::vector<HeadField>& trailer, const std::vector<HeadField>& head,
                       size_t headFields, size_t maxFields);

}  // namespace Quillon
