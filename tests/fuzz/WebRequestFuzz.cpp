// Fuzz target: the request path of the web front end that reads outside
// input: the one reading of a query's items for each kind of request, the
// decoder, the page-template scanner and renderer, the request path of
// quillon's URL and the resolution of request paths under the web root.
// Each input is taken as a query, as a template, as a request path and as
// quillon's URL.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "web/FormText.h"
#include "web/LanguageMapper.h"
#include "web/PageTemplate.h"
#include "web/RequestItems.h"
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

bool IsName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// What a reading gives holds to its rules: a refusal names an item by a
// short name it reads as a name, or by its place ("#3"); the items read are pieces of the query, those the
// engine reads under names it reads, of the request's kinds and flags in their one form, each name the
// request reads once; read whole, the pieces are the query but for repeats and what is left out.
void CheckReading(std::string_view text, ZAVOWEBCORE::RequestKind kind) {
  ZAVOWEBCORE::RequestItems items;
  const ZAVOWEBCORE::RequestRefusal refusal = ZAVOWEBCORE::ReadRequestItems(text, kind, items);
  if (refusal.item.size() > ZAVOWEBCORE::kShownItemLength) std::abort();
  if (refusal.IsRefused()) {
    const std::string& item = refusal.item;
    const bool place =
        item.size() > 1 && item[0] == '#' && item.find_first_not_of("0123456789", 1) == std::string::npos;
    const bool name = !item.empty() && item[0] >= 'A' && item[0] <= 'Z' &&
                      item.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
    if (!place && !name) std::abort();
  }
  for (char c : refusal.item + refusal.form) {
    if (c < 0x20 || c >= 0x7F) std::abort();
  }
  std::string joined;
  std::set<std::string> read;
  for (const ZAVOWEBCORE::RequestItem& item : items) {
    if (item.raw.empty() || item.raw.find('&') != std::string::npos) std::abort();
    if (text.find(item.raw) == std::string_view::npos) std::abort();
    if (item.name.size() > item.raw.size() || item.value.size() > item.raw.size()) std::abort();
    const bool own = kind == ZAVOWEBCORE::RequestKind::kTree || kind == ZAVOWEBCORE::RequestKind::kAction ||
                     ZAVOWEBCORE::IsDispatcherName(item.name);
    if (own && !IsName(item.name)) std::abort();
    if (item.name == "ZAVO_PAGE_LOAD" && (item.value != "1" || item.hasKind)) std::abort();
    if (kind == ZAVOWEBCORE::RequestKind::kAction && item.name == "GUI_NAME_PREVIEW" &&
        (item.value != "GUI_VALUE_TRUE" || item.kind != "GUI_VALUE_OP_TYPE_SET"))
      std::abort();
    if (kind == ZAVOWEBCORE::RequestKind::kAction && !ZAVOWEBCORE::IsDispatcherName(item.name) &&
        (!item.hasKind ||
         (item.kind != "GUI_VALUE_OP_TYPE_SET" && item.kind != "GUI_VALUE_OP_TYPE_ADD" &&
          item.kind != "GUI_VALUE_OP_TYPE_REMOVE" && item.kind != "GUI_VALUE_OP_TYPE_CLEAR")))
      std::abort();
    const bool once = ZAVOWEBCORE::IsDispatcherName(item.name) || kind == ZAVOWEBCORE::RequestKind::kTree ||
                      (kind == ZAVOWEBCORE::RequestKind::kAction &&
                       (item.name == "GUI_NAME_WORKING_DEVICE_ID" || item.name == "GUI_NAME" ||
                        item.name == "GUI_NAME_PREVIEW" || item.name == "GUI_NAME_REENUMERATE"));
    if (once && !read.insert(item.name).second) std::abort();
    joined += (joined.empty() ? "" : "&") + item.raw;
  }
  const size_t pieces = text.empty() ? 0 : size_t(std::count(text.begin(), text.end(), '&')) + 1;
  if (!refusal.IsRefused() && items.size() == pieces && joined != text) std::abort();
  if (!refusal.IsRefused() && items.size() > pieces) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& root = WebRoot();

  for (const ZAVOWEBCORE::RequestKind kind :
       {ZAVOWEBCORE::RequestKind::kTree, ZAVOWEBCORE::RequestKind::kAction,
        ZAVOWEBCORE::RequestKind::kSettings, ZAVOWEBCORE::RequestKind::kOther}) {
    CheckReading(text, kind);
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
