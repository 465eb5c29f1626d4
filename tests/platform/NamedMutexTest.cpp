/*
 * Checks mutexes that processes share by name, held through lock files in a runtime directory.
 * Whether a name is free is judged from outside: a forked child tries to claim it and reports by
 * exit code, while the parent holds, closes or releases it. The first tests follow ownership,
 * which belongs to the process and not to a handle, so closing a handle keeps it while a release
 * or the holder's death ends it. The later ones change names, modes, owners and file types on disk
 * and expect an invalid handle together with a Failed claim.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"
#include "platform/RuntimeDir.h"
#include "tests/support/TempDir.h"

namespace NamedMutexTest {

using namespace Platform;

namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so this is set up before the body and torn
  // down after it.
  ZavoTest::ScopedRuntimeDir runtime;
};

// Runs `body` in a child process and answers its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  // _exit skips atexit handlers and the flushing of stdio buffers copied by fork, so the child
  // cannot print the parent's pending output again. Just the low 8 bits of the result reach the
  // parent, so body should answer 0 to 255.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which no exit status from 0 to 255 can be mistaken for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Answers 0 if the child won the claim, 1 if it got a handle but the name was held, and 2 if it
// got no handle. A claim won here ends with the child, so a probe leaves the name free.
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
  // The handle and the claim are separate answers: a refused claim still yields a usable handle,
  // which has to be closed like the other.
  EXPECT_NE(b, kInvalidNamedMutex);
  CloseNamedMutex(b);
  CloseNamedMutex(a);
  // Both handles are closed by now, yet the process still owns the name, so releasing it by name
  // succeeds.
  EXPECT_TRUE(ReleaseNamedMutexByName("Global\\SAME"));
}

TEST_F(NamedMutexTest, OwnershipSurvivesClosingTheHandle) {
  NamedMutexClaim claim;
  // The handle is dropped at once; from here on the name can be released just by name.
  CloseNamedMutex(CreateNamedMutex("Global\\KEPT", claim));
  ASSERT_EQ(claim, NamedMutexClaim::Claimed);
  EXPECT_EQ(ClaimInChild("Global\\KEPT"), 1);
  EXPECT_TRUE(ReleaseNamedMutexByName("Global\\KEPT"));
  EXPECT_FALSE(ReleaseNamedMutexByName("Global\\KEPT"));
  EXPECT_EQ(ClaimInChild("Global\\KEPT"), 0);
}

TEST_F(NamedMutexTest, FreedWhenTheHolderDies) {
  // The holder writes one byte after its attempt to claim, so the parent cannot look at the name
  // too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    NamedMutexClaim claim;
    CreateNamedMutex("Global\\HOLDER", claim);
    // A failed claim is sent as 'n' instead of being asserted here, since a gtest failure recorded
    // in the child would not reach the parent's results.
    char ok = claim == NamedMutexClaim::Claimed ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // Keeps the claim alive until SIGKILL, which leaves the holder no chance to release anything
    // itself.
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
  // Reaping the holder makes sure it has ended before the parent waits on the mutex; a kill alone
  // returns without waiting for that.
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(WaitNamedMutex(handle));  // the dead holder's claim is gone
  EXPECT_TRUE(ReleaseNamedMutex(handle));
  CloseNamedMutex(handle);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(NamedMutexTest, BadNamesFail) {
  for (const char* name : {"", "Global\\", "Global\\a/b", "..", "Global\\..", "x y", "Global\\a\\b"}) {
    // Starts as Claimed so that the check for Failed proves the call wrote to it.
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
  // The mode is still 0700 after this, so the owner is what the refusal rests on.
  ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(RuntimeDirectory(directory));
  NamedMutexClaim claim;
  EXPECT_EQ(CreateNamedMutex("Global\\X", claim), kInvalidNamedMutex);
  EXPECT_EQ(claim, NamedMutexClaim::Failed);
}

// Anyone who may add or remove files in the runtime directory could make two
// processes hold one named mutex: such a directory is refused, with a reason
// that names it. One the library creates is 0700 whatever the umask.
TEST_F(NamedMutexTest, RuntimeDirectoryWritableByOthersIsRefused) {
  // With a umask of 0 no bits are masked off, so the 0700 seen below must come from the library's
  // own mode. The umask belongs to the whole process, hence it is put back before an assertion can
  // leave the test.
  const mode_t savedMask = umask(0);
  std::string directory;
  const bool created = RuntimeDirectory(directory);
  umask(savedMask);
  ASSERT_TRUE(created);
  struct stat info {};
  ASSERT_EQ(stat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  struct Case {
    // A mode is refused when it has a write bit for group or others, that is when mode & 022 is
    // not zero: 0750 gives 0 and passes, 0720 gives 020 and fails. Read and search bits do no
    // harm, and the sticky bit in 01777 does not excuse the write bits.
    mode_t mode;
    bool accepted;
  } cases[] = {{0700, true},  {0750, true},  {0755, true},  {0711, true},   {0770, false},
               {0720, false}, {0702, false}, {0777, false}, {01777, false}, {01733, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(directory.c_str(), c.mode), 0);
    // The placeholder shows that a refused call empties the output, while an accepted one replaces
    // it with the path.
    std::string found = "unchanged", problem;
    EXPECT_EQ(RuntimeDirectory(found, &problem), c.accepted) << std::oct << c.mode;
    NamedMutexClaim claim;
    NamedMutexHandle handle = CreateNamedMutex("Global\\LOOSE", claim);
    if (c.accepted) {
      EXPECT_EQ(found, directory);
      EXPECT_EQ(claim, NamedMutexClaim::Claimed) << std::oct << c.mode;
      // Closing alone would keep the claim, and the next accepted mode would then find
      // AlreadyExists instead of Claimed.
      ReleaseNamedMutex(handle);
      CloseNamedMutex(handle);
    } else {
      EXPECT_TRUE(found.empty());
      EXPECT_NE(problem.find(directory), std::string::npos) << problem;
      EXPECT_NE(problem.find("writable by group or others"), std::string::npos) << problem;
      EXPECT_EQ(handle, kInvalidNamedMutex) << std::oct << c.mode;
      EXPECT_EQ(claim, NamedMutexClaim::Failed);
    }
  }
  chmod(directory.c_str(), 0700);
}

// Only a regular lock file of the user is locked; whatever else stands in
// its place is refused rather than claimed.
TEST_F(NamedMutexTest, ALockFileThatIsNotARegularFileOfTheUserIsRefused) {
  std::string directory;
  ASSERT_TRUE(RuntimeDirectory(directory));
  // The target is a regular file of the same user, so the link can be refused only for being a
  // link.
  const std::string elsewhere = runtime.Path() + "/elsewhere";
  std::ofstream(elsewhere) << "x";
  ASSERT_EQ(symlink(elsewhere.c_str(), (directory + "/LINK.lock").c_str()), 0);
  ASSERT_EQ(mkdir((directory + "/DIR.lock").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((directory + "/FIFO.lock").c_str(), 0600), 0);
  std::vector<const char*> refused = {"Global\\LINK", "Global\\DIR", "Global\\FIFO"};
  // Giving a file to another user takes root, so this case joins the list only then.
  if (geteuid() == 0) {
    const std::string other = directory + "/OTHER.lock";
    std::ofstream(other) << "";
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    refused.push_back("Global\\OTHER");
  }
  for (const char* name : refused) {
    NamedMutexClaim claim = NamedMutexClaim::Claimed;
    EXPECT_EQ(CreateNamedMutex(name, claim), kInvalidNamedMutex) << name;
    EXPECT_EQ(claim, NamedMutexClaim::Failed) << name;
  }

  // A lock file of the user left from an earlier run is used as it is.
  std::ofstream(directory + "/KEPT.lock") << "";
  NamedMutexClaim claim;
  NamedMutexHandle handle = CreateNamedMutex("Global\\KEPT", claim);
  EXPECT_EQ(claim, NamedMutexClaim::Claimed);
  EXPECT_TRUE(ReleaseNamedMutex(handle));
  CloseNamedMutex(handle);
}

}  // namespace NamedMutexTest
