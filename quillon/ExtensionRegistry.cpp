/*
 * Turns the keys of a registry file into a list of extensions, all or none: the first bad key
 * empties the list and ends the read. Each key under the prefix has its name checked, then its
 * values copied, and last its required values tested.
 */
#include "quillon/ExtensionRegistry.h"

#include "platform/NamedMutex.h"
#include "platform/Registry.h"

namespace Quillon {
namespace {

const char kAppsPrefix[] = "Apps\\";

// Empty text stays empty; joined to the folder, an empty Module would pass the later test for a
// missing one.
std::string Resolve(const std::string& folder, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return folder + path;
}

}  // namespace

bool ReadExtensionRegistry(const std::string& file, std::vector<Extension>& extensions,
                           std::string& problem) {
  extensions.clear();
  std::vector<Platform::RegistryKey> keys;
  if (!Platform::ReadRegistryFile(file, keys, problem)) return false;
  // The folder keeps its slash: "conf/apps.reg" gives "conf/", while a bare file name gives an
  // empty folder.
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  for (const auto& key : keys) {
    // The - 1 drops the terminating zero from the length. Keys outside the prefix are skipped, not
    // refused.
    if (key.path.compare(0, sizeof kAppsPrefix - 1, kAppsPrefix) != 0) continue;
    Extension extension;
    extension.name = key.path.substr(sizeof kAppsPrefix - 1);
    auto fail = [&](const std::string& why) {
      problem = file + ": [" + key.path + "]: " + why;
      extensions.clear();
      return false;
    };
    // The backslash test refuses nested keys such as Apps\A\B.
    if (!Platform::IsValidMutexName(extension.name) || extension.name.find('\\') != std::string::npos)
      return fail("the name may hold only letters, digits, '_', '.' and '-'");
    for (const auto& [name, value] : key.values) {
      if (name == "Module")
        extension.module = Resolve(folder, value);
      else if (name == "Entry")
        extension.entry = value;
      else if (name == "UrlBase")
        extension.urlBase = Resolve(folder, value);
      else if (name == "InitSession")
        extension.initSession = value;
      else if (name == "StartRequest")
        extension.startRequest = value;
      else if (name == "EndRequest")
        extension.endRequest = value;
      else
        return fail("unknown value " + name);
    }
    if (extension.module.empty()) return fail("Module is missing");
    if (extension.entry.empty()) return fail("Entry is missing");
    extensions.push_back(extension);
  }
  if (extensions.empty()) {
    problem = file + ": no extension is registered (a key [Apps\\NAME])";
    return false;
  }
  return true;
}

}  // namespace Quillon
