/*
 * Turns request paths into real files below the web root and derives template names, the default
 * root and the host test from path text. Resolving works in two stages: the request text is
 * checked first, then the root and the joined path are both made real and compared, so links are
 * judged by where they lead.
 */
#include "web/WebPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/ModulePath.h"

namespace ZAVOWEBCORE {

namespace {

bool RealPath(const std::string& path, std::string& out) {
  // Given a null buffer, realpath allocates the result, which must be freed here.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  out = real;
  std::free(real);
  return true;
}

// Compares whole segments: "a/../b" matches, "a..b" does not.
bool HasParentSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string ParentDirectory(const std::string& path) {
  const size_t at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(0, at);
}

constexpr std::string_view kQuillonFolder = "quillon://Zavotek/";
constexpr char kEntryPage[] = "index.htm";

}  // namespace

bool QuillonUrlPath(std::string_view url, std::string& path) {
  if (url.substr(0, kQuillonFolder.size()) != kQuillonFolder) return false;
  const std::string_view rest = url.substr(kQuillonFolder.size());
  path = rest.empty() ? std::string(kEntryPage) : std::string(rest);
  return true;
}

std::string JoinWebPath(const std::string& webRoot, std::string_view path) {
  if (!webRoot.empty() && webRoot.back() == '/') return webRoot + std::string(path);
  return webRoot + "/" + std::string(path);
}

bool ResolveWebPath(const std::string& webRoot, std::string_view path, std::string& resolved) {
  // An embedded NUL would cut the path short at c_str(), and an empty root would make JoinWebPath
  // start at "/".
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos || HasParentSegment(path) || webRoot.empty()) {
    return false;
  }
  std::string root;
  std::string file;
  if (!RealPath(webRoot, root) || !RealPath(JoinWebPath(webRoot, path), file)) return false;
  // The closing slash keeps a root of "/srv/HTML" from matching "/srv/HTML2/a.htm"; "/" already
  // ends in one.
  const std::string prefix = root == "/" ? root : root + "/";
  if (file.compare(0, prefix.size(), prefix) != 0) return false;
  struct stat status;
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  resolved = file;
  return true;
}

std::string TemplatePathOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  std::string out(path);
  out.replace(dot + 1, std::min<size_t>(3, path.size() - dot - 1), "frm");
  return out;
}

bool IsTemplatePath(std::string_view path) {
  const std::string templatePath = TemplatePathOf(path);
  // Without the empty test, an empty path would equal its empty result and count as a template.
  return !templatePath.empty() && templatePath == path;
}

std::string BuildDefaultWebRoot() {
  // The function's own address identifies the library: "/opt/z/lib/x.so" leads to "/opt/z/HTML".
  const std::string library = Platform::ModulePathOf(reinterpret_cast<const void*>(&BuildDefaultWebRoot));
  return ParentDirectory(ParentDirectory(library)) + "/HTML";
}

bool IsFirefoxHost() {
  std::string path = Platform::ExecutablePath();
  if (path.empty()) return false;
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path.ends_with("FIREFOX.EXE");
}

}  // namespace ZAVOWEBCORE
