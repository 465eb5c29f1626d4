#pragma once
// Files under the web root: the request path of quillon's URL, resolving a
// request path, the default web root and the host-process test.

#include <string>
#include <string_view>

namespace ZAVOWEBCORE {

// The request path of quillon's URL "quillon://Zavotek/<path>": the path,
// or "index.htm" for the extension's folder itself. False for a URL of any
// other form (another scheme or extension, spelt otherwise, or no folder).
bool QuillonUrlPath(std::string_view url, std::string& path);

// The real path of the regular file that the request path names under the
// web root. False (not found) for an empty path, an absolute one, one with a
// backslash, a NUL or a ".." segment, one that does not resolve, resolves
// outside the web root (symbolic links included) or to anything but a
// regular file.
bool ResolveWebPath(const std::string& webRoot, std::string_view path, std::string& resolved);

// The web root followed by the path, with one "/" between them: the text the
// dispatcher logs and matches request names in.
std::string JoinWebPath(const std::string& webRoot, std::string_view path);

// The path with the (up to) three characters after its last "." replaced by
// "frm" ("a.htm" and "a.js" give "a.frm", "a.html" gives "a.frml"); empty
// when the path has no ".".
std::string TemplatePathOf(std::string_view path);

// The path names a page template itself (it is its own template path, as
// "index.frm" or "a.frml" are): the source of a page, never served as it is.
bool IsTemplatePath(std::string_view path);

// The folder two levels above the engine library's file, plus "/HTML".
std::string BuildDefaultWebRoot();

// The host executable's path, upper-cased, ends with "FIREFOX.EXE".
bool IsFirefoxHost();

}  // namespace ZAVOWEBCORE
