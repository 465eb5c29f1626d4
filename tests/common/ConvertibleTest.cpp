/*
 * Checks the text form and the default value of Common::time. The expected texts are in local
 * time, so the cases switch the process-wide TZ setting before converting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "common/Convertible.h"
#include "platform/Clock.h"

namespace {

// Local time follows TZ; each case sets the zone it expects.
void SetZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

std::string Text(const Common::Convertible& value) { return value.ToString().CStr(); }

TEST(ConvertibleTest, BaseTextIsEmpty) { EXPECT_EQ("", Text(Common::Convertible())); }

TEST(ConvertibleTest, TimeTextIsTheLocalTime) {
  struct Case {
    const char* zone;
    int64_t seconds;
    const char* text;
  };
  // A POSIX zone gives hours west of UTC: EST5 puts second 0 at 19:00 the day before, and CET-1
  // turns 07:08:09 into 08:08:09.
  const Case cases[] = {
      {"UTC0", 0, "1970:01:01:00:00:00"},  {"UTC0", 1699168089, "2023:11:05:07:08:09"},
      {"EST5", 0, "1969:12:31:19:00:00"},  {"CET-1", 1699168089, "2023:11:05:08:08:09"},
      {"UTC0", -1, "1969:12:31:23:59:59"},
  };
  for (const Case& c : cases) {
    SetZone(c.zone);
    // Through the base: the time's own text is the virtual one.
    EXPECT_EQ(c.text, Text(Common::time(c.seconds))) << c.zone << " " << c.seconds;
  }
  SetZone("UTC0");
}

TEST(ConvertibleTest, TimeThatCannotBeShownHasEmptyText) {
  // The year of this count does not fit the int year of struct tm.
  EXPECT_EQ("", Text(Common::time(std::numeric_limits<int64_t>::max())));
}

TEST(ConvertibleTest, DefaultTimeIsNowOnTheProcessClock) {
  // Starts in seconds, advances in milliseconds: 5000 adds 5.
  Platform::VirtualClock clock(1000000000);
  Platform::ScopedClock installed(clock);
  clock.Advance(5000);
  EXPECT_EQ(1000000005, Common::time().Seconds());
}

}  // namespace
