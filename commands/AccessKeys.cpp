#include "commands/AccessKeys.h"

#include "tables/AccessKeyDefaults.h"

namespace AccessKeys {

namespace {

struct Keys {
  Common::string probe = Common::string(AccessKeyDefaults::kProbeKey);
  Common::string management = Common::string(AccessKeyDefaults::kManagementKey);
};

Keys& Current() {
  static Keys keys;
  return keys;
}

bool IsValidKey(const Common::string& key) {
  if (key.Length() != 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    const char c = key.CharAt(i);
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

Common::string GetProbeKey() { return Current().probe; }

Common::string GetManagementKey() { return Current().management; }

bool SetProbeKey(const Common::string& key) {
  if (!IsValidKey(key)) return false;
  Current().probe = Common::string(key.CStr(), key.Length());
  return true;
}

bool SetManagementKey(const Common::string& key) {
  if (!IsValidKey(key)) return false;
  Current().management = Common::string(key.CStr(), key.Length());
  return true;
}

void Reset() { Current() = Keys(); }

}  // namespace AccessKeys
