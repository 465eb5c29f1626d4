#pragma once
// A fixture for the access layer: loads a scenario into the simulated
// library, starts with the call cache off and an empty call log, and offers
// requests through the control entry in the terms the tests speak.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "selksim/CallLog.h"
#include "tables/Selk.h"

namespace SelkAccessTest {

struct Reply {
  uint32_t status = 0;
  uint8_t scsiStatus = 0;
  uint16_t commandStatus = 0;
  uint32_t senseLength = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> sense;
};

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The estate the test runs on (the rich estate unless overridden).
  virtual nlohmann::json Scenario();

  // Cache module on with the given switches (inherit from parent on).
  static void CacheOn(bool virtualState = false, bool deviceCacheDefault = true);
  static void CacheOff();

  // The array controllers, enumerated through the call cache (so that they
  // get cache states while the module is on).
  static std::vector<SELK_HANDLE> Controllers();
  // Children of kind under parent through the cache.
  static std::vector<SELK_HANDLE> Children(SELK_HANDLE parent, uint32_t kind);

  // A controller read or write through CacheControlObject.
  static Reply Read(SELK_HANDLE handle, uint8_t opcode, uint32_t block, uint16_t drive, uint32_t length,
                    uint32_t extra = 0, uint32_t flags = 0, uint32_t senseLength = 32);
  static Reply Write(SELK_HANDLE handle, uint8_t opcode, uint32_t block, uint16_t drive,
                     std::vector<uint8_t> data, uint32_t flags = 0);
  static Reply ScsiRead(SELK_HANDLE handle, std::vector<uint8_t> cdb, uint32_t length, uint32_t flags = 0);

  // Calls of a kind in the library's call log since the last clear.
  static std::vector<SelkSim::Control::LibraryCall> Calls(SelkSim::Control::CallKind kind);
  static size_t ControlCalls() { return Calls(SelkSim::Control::CallKind::Control).size(); }
};

// Little-endian field access on reply bytes.
uint64_t Get(const std::vector<uint8_t>& data, size_t offset, size_t width);
void Put(std::vector<uint8_t>& data, size_t offset, size_t width, uint64_t value);

}  // namespace SelkAccessTest
