#pragma once

// The write policies of an SSD caching pair by their codes: the byte the
// pair's drives report in their configuration (bLUCacheWritePolicy) and the
// one its create and change blocks carry (bWritePolicy).

#include <cstdint>

#include "common/String.h"

// "ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN" for a code of no policy.
const char* CacheWritePolicyName(uint8_t code);
// False, and code left, for a text that names no policy.
bool CacheWritePolicyCode(const Common::string& name, uint8_t& code);
