// The one writer of whole files, in each of its forms (a block of bytes, a
// writing callback, a file written over time, CopyFile), against existing
// targets: a file the user may write is replaced and keeps its mode; one
// the user may not open for writing (mode 0444, another user's) is left
// exactly as it was, with nothing beside it, although the folder would let
// a new file be renamed over it. Root may write every file, so as root the
// writers run in a child process as the user nobody, from inside the
// scratch folder that user is given.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/AtomicFile.h"
#include "platform/win/Kernel.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using orvix::test::ReadFileBytes;
using orvix::test::WriteFileBytes;

constexpr uid_t kNobody = 65534;
const std::vector<uint8_t> kOld{'o', 'l', 'd'}, kNew{'n', 'e', 'w'};

// Runs fn in a child process inside folder: as nobody when the test runs as
// root (unless asRoot), else as the test's own user. Answers what fn
// answers ("" when all was as expected), or why the child could not run it.
std::string InFolder(const fs::path& folder, const std::function<std::string()>& fn, bool asRoot = false) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    close(pipeFds[0]);
    std::string report;
    if (chdir(folder.c_str()) != 0) {
      report = std::string("chdir: ") + std::strerror(errno);
    } else if (geteuid() == 0 && !asRoot &&
               (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                setresuid(kNobody, kNobody, kNobody) != 0)) {
      report = std::string("becoming nobody: ") + std::strerror(errno);
    } else {
      report = fn();
    }
    const ssize_t n = write(pipeFds[1], report.data(), report.size());
    _exit(n == ssize_t(report.size()) ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string report;
  char buf[256];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) report.append(buf, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (the child failed)";
  return report;
}

// Each form of the writer putting "new" into a file named relative to the
// current folder; false when it refuses.
struct Writer {
  const char* Name;
  bool (*Write)(const char* target);
};

const Writer kWriters[] = {
    {"bytes", [](const char* t) { return WriteFileAtomically(t, "new", 3); }},
    {"callback", [](const char* t) { return WriteFileAtomically(t, [](int fd) { return WriteAllBytes(fd, "new", 3); }); }},
    {"over time",
     [](const char* t) {
       AtomicFileWriter file(t);
       return file.Handle() >= 0 && WriteAllBytes(file.Handle(), "new", 3) && file.Commit();
     }},
    {"CopyFile", [](const char* t) { return CopyFile("source", t, FALSE) != FALSE; }},
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a writer's run left in the folder besides its files.
std::string Leftovers(const fs::path& folder) {
  std::string names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".orvix-")) names += e.path().filename().string() + " ";
  return names;
}

class ProtectedTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = geteuid() == 0;
    // The folder lets the user make and rename files: only the target's own
    // permission can stop the replacement.
    if (Root) {
      ASSERT_EQ(chown(Dir.Path().c_str(), kNobody, kNobody), 0) << std::strerror(errno);
    }
    WriteFileBytes(Dir.File("source"), std::string("new"));
    chmod(Dir.File("source").c_str(), 0644);
  }
  // A target holding "old" with mode; owned by the user who writes, or by
  // another user (root, when the test runs as root).
  void MakeTarget(const std::string& name, mode_t mode, bool theirs) {
    WriteFileBytes(Dir.File(name), std::string("old"));
    ASSERT_EQ(chmod(Dir.File(name).c_str(), mode), 0);
    if (Root && !theirs) {
      ASSERT_EQ(chown(Dir.File(name).c_str(), kNobody, kNobody), 0);
    }
  }
  orvix::test::TempDir Dir;
  bool Root = false;
};

TEST_F(ProtectedTarget, OnlyWhatTheUserMayOpenForWritingIsReplaced) {
  struct Target {
    const char* Name;
    mode_t Mode;
    bool Theirs;     // another user's (only when the test runs as root)
    bool Replaced;
  } targets[] = {
      {"own, mode 0644", 0644, false, true},
      {"own, mode 0600", 0600, false, true},
      {"own, mode 0444", 0444, false, false},
      {"own, mode 0000", 0000, false, false},
      {"another user's, mode 0644", 0644, true, false},
      {"another user's, mode 0666", 0666, true, true},
  };
  for (const Writer& w : kWriters) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(w.Name) + ", " + t.Name);
      if (t.Theirs && !Root) continue;  // no other user's file can be made
      MakeTarget("target", t.Mode, t.Theirs);
      const std::string report = InFolder(Dir.Path(), [&]() -> std::string {
        errno = 0;
        const bool ok = w.Write("target");
        const int error = errno;
        if (ok != t.Replaced) return ok ? "replaced" : std::string("refused: ") + std::strerror(error);
        if (!ok && error != EACCES) return std::string("refused with ") + std::strerror(error);
        return "";
      });
      EXPECT_EQ(report, "");
      EXPECT_EQ(ModeOf(Dir.File("target")), t.Mode) << "the mode stays";
      chmod(Dir.File("target").c_str(), 0600);  // for the test's own user to read it
      EXPECT_EQ(ReadFileBytes(Dir.File("target")), t.Replaced ? kNew : kOld);
      EXPECT_EQ(Leftovers(Dir.Path()), "");
      fs::remove(Dir.File("target"));
    }
  }
}

TEST_F(ProtectedTarget, ALinkIsJudgedByTheFileItNames) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    MakeTarget("file", 0444, false);
    fs::create_symlink("file", Dir.File("link"));
    const std::string report = InFolder(Dir.Path(), [&]() -> std::string {
      return w.Write("link") ? "replaced through the link" : "";
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadFileBytes(Dir.File("file")), kOld);
    EXPECT_TRUE(fs::is_symlink(Dir.File("link")));
    EXPECT_EQ(Leftovers(Dir.Path()), "");
    fs::remove(Dir.File("link"));
    fs::remove(Dir.File("file"));
  }
}

// A new file is the folder's business, whatever the files beside it.
TEST_F(ProtectedTarget, ANewFileIsMadeBesideProtectedOnes) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    MakeTarget("other", 0444, false);
    const std::string report = InFolder(Dir.Path(), [&]() -> std::string {
      return w.Write("fresh") ? "" : std::string("refused: ") + std::strerror(errno);
    });
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadFileBytes(Dir.File("fresh")), kNew);
    EXPECT_EQ(ReadFileBytes(Dir.File("other")), kOld);
    fs::remove(Dir.File("fresh"));
    fs::remove(Dir.File("other"));
  }
}

// The check is the open's: root, who may open a file of mode 0444 for
// writing, replaces it (and the mode stays).
TEST_F(ProtectedTarget, RootReplacesWhatItMayOpen) {
  if (!Root) GTEST_SKIP() << "the test does not run as root";
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.Name);
    MakeTarget("target", 0444, true);
    EXPECT_EQ(InFolder(Dir.Path(), [&]() -> std::string { return w.Write("target") ? "" : "refused"; }, true), "");
    EXPECT_EQ(ReadFileBytes(Dir.File("target")), kNew);
    EXPECT_EQ(ModeOf(Dir.File("target")), 0444u);
    fs::remove(Dir.File("target"));
  }
}

}  // namespace
