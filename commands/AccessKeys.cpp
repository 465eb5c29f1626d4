/*
 * Keeps both keys in one object that is built from the environment the first time a getter, a
 * setter or Reset needs it. Getters read that object, setters replace one key in it after the
 * format check, and Reset overwrites it with a newly built one.
 */
#include "commands/AccessKeys.h"

#include <cstdlib>

#include "common/TraceLog.h"
#include "tables/AccessKeyDefaults.h"

namespace AccessKeys {

namespace {

constexpr char kProbeVariable[] = "ZAVO_PROBE_KEY";
constexpr char kManagementVariable[] = "ZAVO_MANAGEMENT_KEY";

bool IsValidKey(const Common::string& key) {
  if (key.Length() != 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    const char c = key.CharAt(i);
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// The setting of the variable when it is a well-formed key, else the default.
Common::string Configured(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // An unset variable falls back silently; one set to an empty string fails the check below and is
  // traced.
  if (value == nullptr) return Common::string(fallback);
  const Common::string key(value);
  if (IsValidKey(key)) return key;
  Common::Trace("%s is not 8 upper-case letters and is ignored; the default key is used", variable);
  return Common::string(fallback);
}

struct Keys {
  Common::string probe;
  Common::string management;
  Keys()
      : probe(Configured(kProbeVariable, AccessKeyDefaults::kProbeKey)),
        management(Configured(kManagementVariable, AccessKeyDefaults::kManagementKey)) {
    // A management key that the probe also sends would make every storage
    // system look as if it enforced no access list.
    if (probe == management) {
      Common::Trace("%s and %s name the same key and are ignored; the default keys are used", kProbeVariable,
                    kManagementVariable);
      // Both keys go back to their defaults, even if only one variable was set, for instance a
      // probe key equal to the default management key.
      probe = Common::string(AccessKeyDefaults::kProbeKey);
      management = Common::string(AccessKeyDefaults::kManagementKey);
    }
  }
};

// Returns a reference so that the setters and Reset change the shared object in place.
Keys& Current() {
  static Keys keys;
  return keys;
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
