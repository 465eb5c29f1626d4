/*
 * Translates write policy codes to value keys and back through one table, whose order therefore
 * defines the codes.
 */
#include "operations/read/CacheWritePolicy.h"

namespace {

// Codes 1 to 5.
const char* const kPolicies[] = {
    "ATTR_VALUE_CACHE_WRITE_POLICY_READONLY",           "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH",
    "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE",      "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKUNSAFE",
    "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGHNOLOAD",
};
constexpr uint8_t kCount = sizeof(kPolicies) / sizeof(kPolicies[0]);

}  // namespace

const char* CacheWritePolicyName(uint8_t code) {
  // Code 1 reads entry 0 and code 5 entry 4; 0 and 6 are out of range.
  return code >= 1 && code <= kCount ? kPolicies[code - 1] : "ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN";
}

bool CacheWritePolicyCode(const Common::string& name, uint8_t& code) {
  for (uint8_t i = 0; i < kCount; ++i) {
    if (name == kPolicies[i]) {
      code = uint8_t(i + 1);
      return true;
    }
  }
  return false;
}
