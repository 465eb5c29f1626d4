#pragma once
// The extensions quillon serves, read from its registry file (see
// platform/Registry.h). Each extension is one key [Apps\NAME]:
//
//   Module       path of the shared library (relative: to the file's folder)
//   Entry        name of the request entry (QuillonExtensionEntry)
//   UrlBase      the extension's base directory (relative as Module)
//   InitSession  optional: called once after loading, before any request
//   StartRequest optional: called before each request
//   EndRequest   optional: called after each request
//
// NAME is the first segment of the URLs it serves and, after "Global\", the
// name of its mutex: letters, digits, '_', '.' and '-' only.

#include <string>
#include <vector>

namespace Quillon {

struct Extension {
  std::string name;
  std::string module;
  std::string entry;
  std::string urlBase;
  std::string initSession;
  std::string startRequest;
  std::string endRequest;
};

// False with one line in `problem` when the file cannot be read, has no
// extension, or an extension lacks Module or Entry, has a bad name or an
// unknown value (a misspelt optional entry would otherwise be ignored).
bool ReadExtensionRegistry(const std::string& file, std::vector<Extension>& extensions, std::string& problem);

}  // namespace Quillon
