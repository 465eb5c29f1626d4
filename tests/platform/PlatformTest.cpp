/*
 * Checks small platform helpers: the replaceable clock, the language from the environment, time
 * text, module paths and threads. The clock, the environment and the time zone belong to the whole
 * process, so the tests change them through scoped guards that undo the change on leaving.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Locale.h"
#include "platform/ModulePath.h"
#include "platform/Thread.h"

namespace PlatformTest {

using namespace Platform;

TEST(Clock, VirtualClockMakesLongRetryLoopsFree) {
  VirtualClock clock;
  ScopedClock installed(clock);
  auto realStart = std::chrono::steady_clock::now();
  int64_t start = GetClock().MillisecondsSinceStart();
  // 60 sleeps of 2000 ms move the virtual clock by 120000 ms, which the wall time shows as 120 s
  // more than its start value of 946684800.
  for (int attempt = 0; attempt < 60; ++attempt) GetClock().SleepMilliseconds(2000);
  EXPECT_EQ(GetClock().MillisecondsSinceStart() - start, 120000);
  EXPECT_EQ(clock.WallSeconds(), 946684800 + 120);
  // Generous bound: only a real two-minute sleep would break it.
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(30));
}

TEST(Clock, SystemClockIsRestoredAfterScope) {
  {
    VirtualClock clock;
    ScopedClock installed(clock);
    EXPECT_EQ(&GetClock(), &clock);
  }
  // The cast succeeds only if the current clock is a SystemClock again, not merely something other
  // than the virtual one.
  EXPECT_NE(dynamic_cast<SystemClock*>(&GetClock()), nullptr);
  EXPECT_GE(GetClock().WallSeconds(), 1700000000);
}

namespace {
// Clears the named variables for a test and puts them back at its end. An empty optional marks a
// variable that was unset, as opposed to set but empty. The names are kept as pointers, so they
// must outlive the guard, as string literals do.
struct EnvGuard {
  explicit EnvGuard(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      // The value is copied, since later changes to the environment may invalidate the pointer
      // from getenv.
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved) value ? (void)setenv(name, value->c_str(), 1) : (void)unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};
}  // namespace

TEST(Locale, LanguageFromTheFirstSetVariable) {
  EnvGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    // LC_ALL goes before LC_MESSAGES and that before LANG, and an empty value counts as unset: "",
    // unset and es_ES give "es". Letters are lowered, so FR gives "fr", and values that name no
    // language, such as C or 1a, give "en".
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en"},     {nullptr, nullptr, "de_DE.UTF-8", "de"},
      {nullptr, "FR", "de_DE", "fr"},        {"ja@x", "fr", "de", "ja"},
      {nullptr, nullptr, "C", "en"},         {nullptr, nullptr, "POSIX", "en"},
      {nullptr, nullptr, "zh.GB2312", "zh"}, {nullptr, nullptr, "eng", "en"},
      {nullptr, nullptr, "it", "it"},        {nullptr, nullptr, "1a", "en"},
      {"", nullptr, "es_ES", "es"},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const char* value) {
      value ? (void)setenv(name, value, 1) : (void)unsetenv(name);
    };
    set("LC_ALL", c.all);
    set("LC_MESSAGES", c.messages);
    set("LANG", c.lang);
    EXPECT_EQ(LocaleLanguage(), c.expected) << (c.lang ? c.lang : "(unset)");
  }
}

TEST(Locale, CTimeTextPadsTheDay) {
  EnvGuard guard({"TZ"});
  setenv("TZ", "UTC", 1);
  tzset();
  // 315626635 is 93835 s after the start of 1980: one day of 86400 s and 7435 s, or 02:03:55 on
  // January 2. The C library's ctime would pad the day with a space and end with a line break.
  EXPECT_EQ(CTimeText(315626635), "Wed Jan 02 02:03:55 1980");
  LocalTime local{};
  ASSERT_TRUE(ToLocalTime(315626635, local));
  EXPECT_EQ(local.year, 1980);
  // Months count from 1 here, unlike tm_mon in the C library.
  EXPECT_EQ(local.month, 1);
  EXPECT_EQ(local.day, 2);
  EXPECT_EQ(local.second, 55);
}

TEST(ModulePath, ExecutableAndModuleOfAnAddress) {
  std::string exe = ExecutablePath();
  // The binary that holds the folder's thread tests, by its absolute path.
  const std::string binary = "/platform_thread_tests";
  // The substr below would start before the string if the path were shorter than the suffix.
  ASSERT_GT(exe.size(), binary.size()) << exe;
  EXPECT_EQ(exe.front(), '/') << exe;
  EXPECT_EQ(exe.substr(exe.size() - binary.size()), binary) << exe;
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&ExecutablePath)), exe);
  // getenv lives in the C library's shared object, so its address leads to another module than the
  // executable.
  EXPECT_NE(ModulePathOf(reinterpret_cast<const void*>(&std::getenv)).find("libc"), std::string::npos);
}

TEST(Thread, RunsRoutineAndJoins) {
  std::atomic<int> value{0};
  ThreadHandle* thread =
      StartThread([](void* arg) { static_cast<std::atomic<int>*>(arg)->store(42); }, &value);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(ThreadId(thread), 0u);
  // The join must come before `value` is read or goes out of scope, as the thread writes to it
  // through a pointer.
  JoinThread(thread);
  EXPECT_EQ(value.load(), 42);
  JoinThread(nullptr);
  DetachThread(nullptr);
  EXPECT_EQ(ThreadId(nullptr), 0u);
}

}  // namespace PlatformTest
