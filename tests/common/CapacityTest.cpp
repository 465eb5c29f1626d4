#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "common/Capacity.h"
#include "tests/support/Strings.h"

namespace {

using Common::string;

struct FormCase {
  uint64_t blocks;
  const char* text;
  double value;
  CapacityUnit unit;
};

void ExpectForm(void (*format)(uint64_t, CapacityText&), const FormCase& c) {
  SCOPED_TRACE(testing::Message() << c.blocks << " blocks");
  CapacityText out;
  format(c.blocks, out);
  EXPECT_EQ(string(c.text), out.text);
  EXPECT_EQ(c.value, out.value);
  EXPECT_EQ(c.unit, out.unit);
}

// Every boundary shows in the smaller unit; the last digit shown is the
// nearest, a tie going up (the pages round alike).
TEST(CapacityTest, BinaryFormAtUnitBoundaries) {
  const FormCase cases[] = {
      {0, "0 MB", 0, CapacityUnit::MB},
      {2, "0 MB", 0, CapacityUnit::MB},
      {3, "2 KB", 2, CapacityUnit::KB},
      {1000, "500 KB", 500, CapacityUnit::KB},
      {2048, "1024 KB", 1024, CapacityUnit::KB},
      {2049, "1 MB", 1, CapacityUnit::MB},
      {4095, "2 MB", 2, CapacityUnit::MB},
      {30720, "15 MB", 15, CapacityUnit::MB},
      // A 16 MB and a 1 GB logical drive a few blocks short of their size.
      {32640, "16 MB", 16, CapacityUnit::MB},
      {2096128, "1024 MB", 1024, CapacityUnit::MB},
      {2095104, "1023 MB", 1023, CapacityUnit::MB},
      {2097152, "1024 MB", 1024, CapacityUnit::MB},
      {2097153, "1.0 GB", 1.0, CapacityUnit::GB},
      {2621440, "1.3 GB", 1.3, CapacityUnit::GB},
      {3145728, "1.5 GB", 1.5, CapacityUnit::GB},
      {4183819, "2.0 GB", 2.0, CapacityUnit::GB},
      {286749488, "136.7 GB", 136.7, CapacityUnit::GB},
      {2147483648, "1024.0 GB", 1024.0, CapacityUnit::GB},
      {2147483649, "1.0 TB", 1.0, CapacityUnit::TB},
      {2684354560, "1.3 TB", 1.3, CapacityUnit::TB},
      {18446744073709551615u, "8589934592.0 TB", 8589934592.0, CapacityUnit::TB},
  };
  for (const FormCase& c : cases) ExpectForm(FormatBinaryCapacity, c);
}

TEST(CapacityTest, MarketedFormUsesTheTableThenDecimalUnits) {
  const FormCase cases[] = {
      {286749488, "146 GB", 146, CapacityUnit::GB},
      {286749489, "146.8 GB", 146.8, CapacityUnit::GB},
      {1953525168, "1 TB", 1, CapacityUnit::TB},
      // From 1000 GB on, tenths of a terabyte, as the other sizes of the tree;
      // a whole number of units reads whole, as the table's sizes do.
      {1953525167, "1 TB", 1.0, CapacityUnit::TB},
      {1953124999, "999.9 GB", 999.9, CapacityUnit::GB},  // 999999.999 MB
      {1953125000, "1 TB", 1.0, CapacityUnit::TB},        // exactly 1000000 MB
      {31251759104, "16 TB", 16.0, CapacityUnit::TB},     // 16000.9 GB
      {31445312500, "16.1 TB", 16.1, CapacityUnit::TB},   // 16100 GB
      {39062499999, "19.9 TB", 19.9, CapacityUnit::TB},   // 19999.999 GB: tenths truncated
      {8380080, "4.3 GB", 4.3, CapacityUnit::GB},
      {2042808, "1.05 GB", 1.05, CapacityUnit::GB},
      {644700, "330 MB", 330, CapacityUnit::MB},
      {5860533168, "3 TB", 3, CapacityUnit::TB},
      {1000, "0 MB", 0, CapacityUnit::MB},
      {1953124, "999 MB", 999, CapacityUnit::MB},  // 999.999488 MB, truncated
      {1953125, "1 GB", 1.0, CapacityUnit::GB},    // exactly 1000 MB
      {2148437, "1 GB", 1.0, CapacityUnit::GB},    // 1099.99 MB: tenths truncated
      {2148438, "1.1 GB", 1.1, CapacityUnit::GB},  // 1100.0002 MB
      {3906249, "1.9 GB", 1.9, CapacityUnit::GB},  // 1999.999 MB: tenths truncated
  };
  for (const FormCase& c : cases) ExpectForm(FormatMarketedCapacity, c);
}

TEST(CapacityTest, LookupReportsMisses) {
  CapacityText out;
  out.text = "untouched";
  bool found = true;
  LookupMarketedDriveSize(286749487, out, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(string("untouched"), out.text);
  LookupMarketedDriveSize(3907029168u, out, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(string("2 TB"), out.text);
}

TEST(CapacityTest, FormatCapacityByModeAndText) {
  EXPECT_EQ(string("146 GB"), FormatCapacity(uint64_t{286749488}, 1));
  EXPECT_EQ(string("136.7 GB"), FormatCapacity(uint64_t{286749488}, 0));
  EXPECT_EQ(string("136.7 GB"), FormatCapacity(uint64_t{286749488}, 2));
  EXPECT_EQ(string("6 KB"), FormatCapacity(string("12abc"), 0));
  EXPECT_EQ(string("0 MB"), FormatCapacity(string("none"), 0));
  EXPECT_EQ(string("146 GB"), FormatCapacity(string(" 286749488"), 1));
}

TEST(CapacityTest, UnitsToBlocks) {
  const struct {
    double value;
    CapacityUnit unit;
    int32_t mode;
    uint64_t blocks;
  } cases[] = {
      {1.5, CapacityUnit::GB, 0, 3145728},
      {1, CapacityUnit::MB, 0, 2048},
      {1, CapacityUnit::MB, 2, 4095},
      {1, CapacityUnit::MB, 1, 2048},
      {2, CapacityUnit::TB, 0, 4294967296},
      {3, CapacityUnit::KB, 0, 6},
      {1.75, CapacityUnit::KB, 0, 3},
      {99.9, CapacityUnit::Blocks, 0, 99},
      {5, static_cast<CapacityUnit>(5), 0, 0},
      {5, static_cast<CapacityUnit>(-1), 0, 0},
      // Out of range: no undefined conversion.
      {-1, CapacityUnit::GB, 0, 0},
      {-1, CapacityUnit::MB, 2, 2047},
      {NAN, CapacityUnit::Blocks, 0, 0},
      {1e30, CapacityUnit::TB, 0, 18446744073709551615u},
      {1e30, CapacityUnit::MB, 2, 18446744073709551615u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.blocks, UnitsToBlocks(c.value, c.unit, c.mode))
        << c.value << " unit " << static_cast<int>(c.unit) << " mode " << c.mode;
  }
  EXPECT_EQ(3145728u, UnitsToBlocks(string("1.5GB"), CapacityUnit::GB, 0));
  EXPECT_EQ(string("1.5 GB"), FormatCapacityFromUnits(1.5, CapacityUnit::GB, 0));
  EXPECT_EQ(string("512 KB"), FormatCapacityFromUnits(string("1024"), CapacityUnit::Blocks, 0));
}

TEST(CapacityTest, CapacityInUnit) {
  CapacityUnit unit = CapacityUnit::MB;
  EXPECT_EQ(15.0, CapacityInUnit(uint64_t{30720}, unit, 0));
  EXPECT_EQ(CapacityUnit::MB, unit);

  unit = CapacityUnit::Automatic;
  EXPECT_EQ(15.0, CapacityInUnit(uint64_t{30720}, unit, 0));
  EXPECT_EQ(CapacityUnit::MB, unit);

  unit = CapacityUnit::KB;  // ignored in the marketing form
  EXPECT_EQ(146.0, CapacityInUnit(uint64_t{286749488}, unit, 1));
  EXPECT_EQ(CapacityUnit::GB, unit);

  const struct {
    CapacityUnit unit;
    double value;
  } units[] = {{CapacityUnit::Blocks, 3145729.0},
               {CapacityUnit::TB, 3145729.0 / 2147483648.0},
               {CapacityUnit::GB, 3145729.0 / 2097152.0},
               {CapacityUnit::MB, 3145729.0 / 2048.0},
               {CapacityUnit::KB, 1572864.0},
               {static_cast<CapacityUnit>(9), 0.0}};
  for (const auto& u : units) {
    unit = u.unit;
    EXPECT_EQ(u.value, CapacityInUnit(string("3145729"), unit, 0)) << static_cast<int>(u.unit);
    EXPECT_EQ(u.unit, unit);
  }

  double result = -1;
  unit = CapacityUnit::Automatic;
  CapacityInUnitFromUnits(1.5, CapacityUnit::GB, unit, result, 0);
  EXPECT_EQ(1.5, result);
  EXPECT_EQ(CapacityUnit::GB, unit);
  unit = CapacityUnit::MB;
  CapacityInUnitFromUnits(string("2"), CapacityUnit::GB, unit, result, 0);
  EXPECT_EQ(2048.0, result);
}

TEST(CapacityTest, ToDoubleIsUnsigned) {
  EXPECT_EQ(9223372036854775808.0, Common::ToDouble(uint64_t{1} << 63));
  EXPECT_EQ(18446744073709551616.0, Common::ToDouble(18446744073709551615u));
}

}  // namespace
