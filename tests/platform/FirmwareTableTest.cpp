// The firmware-table file in place of the firmware interface: only the
// legacy BIOS table is served, whole or not at all usable.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FirmwareTable.h"
#include "tests/support/TempDir.h"

namespace {

void WriteFile(const std::string& path, size_t size) {
  std::vector<unsigned char> bytes(size);
  // Each byte depends on its position, cut to eight bits: index 37 gives 259, stored as 3. The
  // test can then recognise copied data by its offset.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A failed ASSERT leaves only this function, not the test that called it, and it needs the void
  // return type.
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(size, std::fwrite(bytes.data(), 1, size, file));
  std::fclose(file);
}

TEST(FirmwareTable, ServesTheLegacyBiosAreaFromTheNamedFile) {
  ZavoTest::TempDir dir;
  const std::string whole = dir.Path() + "/whole.bin", shorter = dir.Path() + "/short.bin";
  // Sixteen bytes more than the table needs, to show that the result stops at 0x20000 and not at
  // the end of the file.
  WriteFile(whole, 0x20000 + 16);
  WriteFile(shorter, 0x1000);
  std::vector<unsigned char> buffer(0x20000);

  ::unsetenv("ZAVO_FIRMWARE_TABLE");
  // The variable changes several times within one process, so these checks hold only if it is read
  // again on each call.
  EXPECT_FALSE(Platform::HasFirmwareTableInterface());
  EXPECT_EQ(0u, Platform::GetSystemFirmwareTable(Platform::kFirmwareProvider, Platform::kLegacyBiosTable,
                                                 buffer.data(), uint32_t(buffer.size())));

  ::setenv("ZAVO_FIRMWARE_TABLE", whole.c_str(), 1);
  EXPECT_TRUE(Platform::HasFirmwareTableInterface());
  EXPECT_EQ(0x20000u,
            Platform::GetSystemFirmwareTable(Platform::kFirmwareProvider, Platform::kLegacyBiosTable,
                                             buffer.data(), uint32_t(buffer.size())));
  // The last index ends in 0xFF, and 255 * 7 = 1785 leaves 249 in eight bits. The buffer began as
  // zeros, so this value shows that the copy reached its final byte.
  EXPECT_EQ(static_cast<unsigned char>(0x1FFFF * 7), buffer[0x1FFFF]);
  // Each row alters one part of the request that succeeded above: the provider, the table, or a
  // buffer one byte too small. The file is still the whole one, so the refusal comes from the
  // request.
  const struct {
    uint32_t provider, table, size;
  } refused[] = {
      {0x41435049, Platform::kLegacyBiosTable, 0x20000},  // another provider
      {Platform::kFirmwareProvider, 0xC0000, 0x20000},    // another table
      {Platform::kFirmwareProvider, Platform::kLegacyBiosTable, 0x1FFFF},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(0u, Platform::GetSystemFirmwareTable(r.provider, r.table, buffer.data(), r.size));
  }

  ::setenv("ZAVO_FIRMWARE_TABLE", shorter.c_str(), 1);
  // A short file gives its own length although the buffer has room for more, so a caller has to
  // compare the result with the size it needs.
  EXPECT_EQ(0x1000u, Platform::GetSystemFirmwareTable(Platform::kFirmwareProvider, Platform::kLegacyBiosTable,
                                                      buffer.data(), uint32_t(buffer.size())));
  ::setenv("ZAVO_FIRMWARE_TABLE", (dir.Path() + "/missing.bin").c_str(), 1);
  // With the variable set but no such file, the call answers zero, just as it does with the
  // variable unset.
  EXPECT_EQ(0u, Platform::GetSystemFirmwareTable(Platform::kFirmwareProvider, Platform::kLegacyBiosTable,
                                                 buffer.data(), uint32_t(buffer.size())));
  ::unsetenv("ZAVO_FIRMWARE_TABLE");
}

}  // namespace
