#pragma once
// What quillon hands an extension's entry for each request.

#include <cstdint>

extern "C" {

// Six NUL-terminated byte strings, none null, valid for the call only.
struct RequestRecord {
  const char* fullUrl;      // "quillon://<extension>/<path>", without the query
  const char* urlPath;      // the extension's URL base, "/", the path
  const char* urlBase;      // the extension's URL base (a directory)
  const char* method;       // "GET" or "POST"
  const char* query;        // the query, then "&" and the post body when there is one
  const char* contentType;  // the request's content type, or empty
};

// The extension entry. On return *body and *contentType point at the
// reply, owned by the extension and valid until its next call; quillon
// copies both before it releases the extension's mutex. 0 is a normal reply;
// 400 says the request was refused as it was written, 404 that nothing is at
// the path, 413 that the request is too large and 500 that the request
// failed (quillon answers with that HTTP status and the reply, or a line of
// its own when the reply is empty); any other value is a failure, answered
// 500 with a line of quillon's. A reply larger than 512 MiB
// with its content type is not passed on: its request is answered 500.
typedef int32_t (*QuillonExtensionEntry)(const RequestRecord* record, char** body, uint32_t* bodyLength,
                                         char** contentType, uint32_t* contentTypeLength);
// The optional init-session, start-request and end-request entries.
typedef void (*QuillonExtensionHook)(void);
}
