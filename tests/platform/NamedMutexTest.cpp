#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "tests/support/TempDir.h"

using namespace Platform;

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  ZavoTest::ScopedRuntimeDir runtime;
};

// Runs `body` in a child process and answers its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ClaimInChild(const char* name) {
  return InChild([name] {
    NamedMutexClaim claim;
    NamedMutexHandle handle = CreateNamedMutex(name, claim);
    if (handle == kInvalidNamedMutex) return 2;
    return claim == NamedMutexClaim::Claimed ? 0 : 1;
  });
}

}  // namespace

TEST_F(NamedMutexTest, ClaimIsRefusedInAnotherProcessUntilReleased) {
  NamedMutexClaim claim;
  NamedMutexHandle handle = CreateNamedMutex("Global\\ZAVO_TEST", claim);
  ASSERT_NE(handle, kInvalidNamedMutex);
  EXPECT_EQ(claim, NamedMutexClaim::Claimed);
  EXPECT_EQ(ClaimInChild("Global\\ZAVO_TEST"), 1);

  EXPECT_TRUE(ReleaseNamedMutex(handle));
  EXPECT_FALSE(ReleaseNamedMutex(handle));  // no longer owned
  CloseNamedMutex(handle);
  EXPECT_EQ(ClaimInChild("Global\\ZAVO_TEST"), 0);
}

TEST_F(NamedMutexTest, SecondClaimInTheSameProcessIsRefused) {
  NamedMutexClaim first, second;
  NamedMutexHandle a = CreateNamedMutex("Global\\SAME", first);
  NamedMutexHandle b = CreateNamedMutex("Global\\SAME", second);
  EXPECT_EQ(first, NamedMutexClaim::Claimed);
  EXPECT_EQ(second, NamedMutexClaim::AlreadyExists);
  EXPECT_NE(b, kInvalidNamedMutex);
  CloseNamedMutex(b);
  CloseNamedMutex(a);
  EXPECT_TRUE(ReleaseNamedMutexByName("Global\\SAME"));
}

TEST_F(NamedMutexTest, OwnershipSurvivesClosingTheHandle) {
  NamedMutexClaim claim;
  CloseNamedMutex(CreateNamedMutex("Global\\KEPT", claim));
  ASSERT_EQ(claim, NamedMutexClaim::Claimed);
  EXPECT_EQ(ClaimInChild("Global\\KEPT"), 1);
  EXPECT_TRUE(ReleaseNamedMutexByName("Global\\KEPT"));
  EXPECT_FALSE(ReleaseNamedMutexByName("Global\\KEPT"));
  EXPECT_EQ(ClaimInChild("Global\\KEPT"), 0);
}

TEST_F(NamedMutexTest, FreedWhenTheHolderDies) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    NamedMutexClaim claim;
    CreateNamedMutex("Global\\HOLDER", claim);
    char ok = claim == NamedMutexClaim::Claimed ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  NamedMutexClaim claim;
  NamedMutexHandle handle = CreateNamedMutex("Global\\HOLDER", claim);
  EXPECT_EQ(claim, NamedMutexClaim::AlreadyExists);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(WaitNamedMutex(handle));  // the dead holder's claim is gone
  EXPECT_TRUE(ReleaseNamedMutex(handle));
  CloseNamedMutex(handle);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(NamedMutexTest, BadNamesFail) {
  for (const char* name : {"", "Global\\", "Global\\a/b", "..", "Global\\..", "x y", "Global\\a\\b"}) {
    NamedMutexClaim claim = NamedMutexClaim::Claimed;
    EXPECT_EQ(CreateNamedMutex(name, claim), kInvalidNamedMutex) << name;
    EXPECT_EQ(claim, NamedMutexClaim::Failed) << name;
  }
  EXPECT_TRUE(IsValidMutexName("Global\\DRUMMELZAVO_MUTEX"));
  EXPECT_TRUE(IsValidMutexName("ext-1.2_x"));
}

TEST_F(NamedMutexTest, RuntimeDirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the directory to another user";
  std::string directory;
  ASSERT_TRUE(RuntimeDirectory(directory));
  struct stat info {};
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(RuntimeDirectory(directory));
  NamedMutexClaim claim;
  EXPECT_EQ(CreateNamedMutex("Global\\X", claim), kInvalidNamedMutex);
  EXPECT_EQ(claim, NamedMutexClaim::Failed);
}
