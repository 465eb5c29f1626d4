// The seam to the device library: the engine's calls reach whichever library
// is installed, and the imported one again once the doubles are gone.

#include <gtest/gtest.h>

#include "selk/CallCache.h"
#include "selk/Library.h"
#include "tests/selk/support/LibraryDouble.h"

namespace {

class CountingLibrary : public SelkTest::LibraryDouble {
 public:
  uint32_t SetObjectInfo(SELK_HANDLE, uint32_t, uint32_t, void*, uint32_t*) override {
    ++writes;
    return 7;
  }
  int writes = 0;
};

uint32_t Write() {
  uint8_t block[2] = {};
  uint32_t length = sizeof(block);
  return static_cast<uint32_t>(CacheSetObjectInfo(nullptr, SELK_INFO_BUS_RESCAN, 0, block, &length));
}

TEST(Library, CallsReachTheLibraryInstalledLastAndThenTheOneBeforeIt) {
  {
    CountingLibrary outer;
    EXPECT_EQ(7u, Write());
    {
      CountingLibrary inner;
      EXPECT_EQ(&inner, &Selk::TheLibrary());
      EXPECT_EQ(7u, Write());
      EXPECT_EQ(1, inner.writes);
      EXPECT_EQ(1, outer.writes);
    }
    EXPECT_EQ(7u, Write());
    EXPECT_EQ(2, outer.writes);
  }
  EXPECT_EQ(&Selk::ImportedLibrary(), &Selk::TheLibrary());
}

}  // namespace
