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

// One convention for every size: binary units named as such, each unit from
// its first whole one, TiB and GiB to one decimal and whole when it reads 0,
// the last digit the nearest, a tie going up (the pages round alike).
TEST(CapacityTest, OneConventionAtUnitBoundaries) {
  const FormCase cases[] = {
      {0, "0 MiB", 0, CapacityUnit::MB},
      {1, "1 KiB", 1, CapacityUnit::KB},
      {2, "1 KiB", 1, CapacityUnit::KB},
      {3, "2 KiB", 2, CapacityUnit::KB},
      {1000, "500 KiB", 500, CapacityUnit::KB},
      {2047, "1024 KiB", 1024, CapacityUnit::KB},
      {2048, "1 MiB", 1, CapacityUnit::MB},
      {2049, "1 MiB", 1, CapacityUnit::MB},
      {4095, "2 MiB", 2, CapacityUnit::MB},
      {30720, "15 MiB", 15, CapacityUnit::MB},
      // A 16 MiB and a 1 GiB logical drive a few blocks short of their size.
      {32640, "16 MiB", 16, CapacityUnit::MB},
      {2096128, "1024 MiB", 1024, CapacityUnit::MB},
      {2095104, "1023 MiB", 1023, CapacityUnit::MB},
      {2097151, "1024 MiB", 1024, CapacityUnit::MB},
      {2097152, "1 GiB", 1, CapacityUnit::GB},
      {2097153, "1 GiB", 1, CapacityUnit::GB},
      {2621440, "1.3 GiB", 1.3, CapacityUnit::GB},
      {3145728, "1.5 GiB", 1.5, CapacityUnit::GB},
      {4183819, "2 GiB", 2, CapacityUnit::GB},
      {209715200, "100 GiB", 100, CapacityUnit::GB},
      {286749488, "136.7 GiB", 136.7, CapacityUnit::GB},
      {2147483647, "1024 GiB", 1024, CapacityUnit::GB},
      {2147483648, "1 TiB", 1, CapacityUnit::TB},
      {2684354560, "1.3 TiB", 1.3, CapacityUnit::TB},
      {42949672960, "20 TiB", 20, CapacityUnit::TB},
      {18446744073709551615u, "8589934592 TiB", 8589934592.0, CapacityUnit::TB},
  };
  for (const FormCase& c : cases) ExpectForm(FormatBinaryCapacity, c);
}

// The space of a drive, in the convention, is what the logical drives it
// holds read in; the same counts as marketing sizes, the size each is sold
// as, follow (MarketingSizeIsDecimal).
TEST(CapacityTest, DriveSpaceReadsAsLogicalDrivesDo) {
  const FormCase cases[] = {
      {3907029168u, "1.8 TiB", 1.8, CapacityUnit::TB},     // sold as 2 TB
      {1758174768, "838.4 GiB", 838.4, CapacityUnit::GB},  // 900.1 GB
      {1172123568, "558.9 GiB", 558.9, CapacityUnit::GB},  // 600 GB
      {286749488, "136.7 GiB", 136.7, CapacityUnit::GB},   // 146 GB
      {31251759104, "14.6 TiB", 14.6, CapacityUnit::TB},   // 16 TB
      {644700, "315 MiB", 315, CapacityUnit::MB},          // 330 MB
  };
  for (const FormCase& c : cases) ExpectForm(FormatBinaryCapacity, c);
}

// A drive's marketing size: a well-known size as it is sold, any other in
// decimal MB below 1000 MB, else decimal GB with one decimal, cut; named
// as decimal units, so the name is true.
TEST(CapacityTest, MarketingSizeIsDecimal) {
  const FormCase cases[] = {
      {286749488, "146 GB", 146, CapacityUnit::GB},
      {286749489, "146.8 GB", 146.8, CapacityUnit::GB},  // not the table's: decimal
      {1172123568, "600 GB", 600, CapacityUnit::GB},
      {3907029168u, "2 TB", 2, CapacityUnit::TB},
      {1953525168, "1 TB", 1, CapacityUnit::TB},
      {1953525167, "1000.2 GB", 1000.2, CapacityUnit::GB},
      {1758174768, "900.1 GB", 900.1, CapacityUnit::GB},
      {31251759104, "16000.9 GB", 16000.9, CapacityUnit::GB},
      {8380080, "4.3 GB", 4.3, CapacityUnit::GB},
      {2042808, "1.05 GB", 1.05, CapacityUnit::GB},
      {644700, "330 MB", 330, CapacityUnit::MB},
      {1000, "0 MB", 0, CapacityUnit::MB},
      {1953124, "999 MB", 999, CapacityUnit::MB},  // 999.9995 MB, cut
      {1953125, "1.0 GB", 1.0, CapacityUnit::GB},  // 1000 MB: GB with its one decimal
  };
  for (const FormCase& c : cases) ExpectForm(FormatMarketedCapacity, c);
  bool found = true;
  CapacityText untouched;
  LookupMarketedDriveSize(286749489, untouched, found);
  EXPECT_FALSE(found);
  EXPECT_TRUE(untouched.text.IsEmpty());
}

TEST(CapacityTest, FormatCapacityOfCountAndText) {
  EXPECT_EQ(string("136.7 GiB"), FormatCapacity(uint64_t{286749488}));
  EXPECT_EQ(string("6 KiB"), FormatCapacity(string("12abc")));
  EXPECT_EQ(string("0 MiB"), FormatCapacity(string("none")));
  EXPECT_EQ(string("1.8 TiB"), FormatCapacity(string(" 3907029168")));
  EXPECT_EQ(string("146 GB"), FormatCapacity(uint64_t{286749488}, kMarketingForm));
  EXPECT_EQ(string("2 TB"), FormatCapacity(string(" 3907029168"), kMarketingForm));
  EXPECT_EQ(string("0 MB"), FormatCapacity(string("none"), kMarketingForm));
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
  EXPECT_EQ(string("1.5 GiB"), FormatCapacityFromUnits(1.5, CapacityUnit::GB));
  EXPECT_EQ(string("512 KiB"), FormatCapacityFromUnits(string("1024"), CapacityUnit::Blocks));
  EXPECT_EQ(string("2 GiB"), FormatCapacityFromUnits(string("2048"), CapacityUnit::MB));
}

TEST(CapacityTest, CapacityInUnit) {
  CapacityUnit unit = CapacityUnit::MB;
  EXPECT_EQ(15.0, CapacityInUnit(uint64_t{30720}, unit));
  EXPECT_EQ(CapacityUnit::MB, unit);

  unit = CapacityUnit::Automatic;
  EXPECT_EQ(15.0, CapacityInUnit(uint64_t{30720}, unit));
  EXPECT_EQ(CapacityUnit::MB, unit);

  // Automatic answers the number shown, a drive's as any other.
  unit = CapacityUnit::Automatic;
  EXPECT_EQ(136.7, CapacityInUnit(uint64_t{286749488}, unit));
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
    EXPECT_EQ(u.value, CapacityInUnit(string("3145729"), unit)) << static_cast<int>(u.unit);
    EXPECT_EQ(u.unit, unit);
  }

  double result = -1;
  unit = CapacityUnit::Automatic;
  CapacityInUnitFromUnits(1.5, CapacityUnit::GB, unit, result);
  EXPECT_EQ(1.5, result);
  EXPECT_EQ(CapacityUnit::GB, unit);
  unit = CapacityUnit::MB;
  CapacityInUnitFromUnits(string("2"), CapacityUnit::GB, unit, result);
  EXPECT_EQ(2048.0, result);
}

TEST(CapacityTest, ToDoubleIsUnsigned) {
  EXPECT_EQ(9223372036854775808.0, Common::ToDouble(uint64_t{1} << 63));
  EXPECT_EQ(18446744073709551616.0, Common::ToDouble(18446744073709551615u));
}

}  // namespace
