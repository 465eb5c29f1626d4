// Fuzz target: the request path of the web front end that reads outside
// input: the query splitter and decoder, the page-template scanner and
// renderer, the request path of quillon's URL and the resolution of request
// paths under the web root. Each input is taken as a query, as a template,
// as a request path and as quillon's URL.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "web/FormText.h"
#include "web/LanguageMapper.h"
#include "web/PageTemplate.h"
#include "web/WebPath.h"

namespace {

// A web root with a file, a folder and a link out of it, beside a secret;
// removed when the process ends.
struct Site {
  std::string base;
  ~Site() { std::filesystem::remove_all(base); }
};

const std::string& WebRoot() {
  static Site site;
  static const std::string root = [] {
    char pattern[] = "/tmp/zavo-webfuzz-XXXXXX";
    const std::string base = mkdtemp(pattern);
    site.base = base;
    const std::string root = base + "/root";
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/index.htm") << "index";
    std::ofstream(root + "/sub/a.js") << "a";
    std::ofstream(base + "/secret") << "secret";
    symlink((base + "/secret").c_str(), (root + "/link").c_str());
    ZAVOWEBCORE::RegisterStandardTemplateTags();
    return root;
  }();
  return root;
}

// False when the path resolves to a file outside the web root.
bool ResolvesInside(const std::string& root, std::string_view path) {
  std::string resolved;
  if (!ZAVOWEBCORE::ResolveWebPath(root, path, resolved)) return true;
  char* real = realpath(root.c_str(), nullptr);
  const bool inside = real != nullptr && resolved.rfind(std::string(real) + "/", 0) == 0;
  std::free(real);
  return inside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& root = WebRoot();

  for (const ZAVOWEBCORE::QueryItem& item : ZAVOWEBCORE::SplitQuery(text)) {
    if (item.name.size() > item.raw.size() || item.value.size() > item.raw.size()) std::abort();
  }
  if (ZAVOWEBCORE::DecodeFormText(text).size() > size) std::abort();

  ZAVOWEBCORE::ResetTemplateDefines();
  std::ostringstream out;
  ZAVOWEBCORE::TemplateTag scan;
  bool output = false;
  ZAVOWEBCORE::RenderPageTemplate(scan, output, out, *ZAVOWEBCORE::GetLanguageMapper("en"), text);

  if (!ResolvesInside(root, text)) std::abort();
  ZAVOWEBCORE::TemplatePathOf(text);

  // A path only from the extension's own URL, and exactly what follows it.
  const std::string_view folder = "quillon://Zavotek/";
  std::string path;
  if (ZAVOWEBCORE::QuillonUrlPath(text, path)) {
    if (text.substr(0, folder.size()) != folder) std::abort();
    const std::string_view rest = text.substr(folder.size());
    if (rest.empty() ? path != "index.htm" : path != rest) std::abort();
    if (!ResolvesInside(root, path)) std::abort();
  }
  return 0;
}
