/*
 * Exercises the `Files` functions against a real file system, with a `TemporaryDirectory` for each
 * test. Results are checked by going back through `Files` itself: `read` for content, `lstat` for
 * mode and inode, `list` for what a folder holds. Failures are compared by errno code. Where
 * permissions are checked, the process-wide umask is set around the creating call and then
 * restored.
 */
#include "Platform/Host/Files.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Files = morvane::platform::Files;
using morvane::platform::FileType;
using morvane::testing::TemporaryDirectory;

TEST(FilesTest, AppendCreatesWith0644AndKeepsTheInodeUntilTheFileIsReplaced) {
    TemporaryDirectory dir;
    auto path = dir / "day.log";
    ::mode_t old = ::umask(022);
    // This call creates the file, so the mask of 022 must be in force here; the second append
    // finds it there already.
    ASSERT_TRUE(Files::append(path, "one\n"));
    ::umask(old);
    ASSERT_TRUE(Files::append(path, "two\n"));
    EXPECT_EQ(Files::read(path).value(), "one\ntwo\n");

    auto first = Files::lstat(path).value();
    EXPECT_EQ(first.type, FileType::regular);
    EXPECT_EQ(first.permissions, 0644u);
    EXPECT_EQ(first.size, 8u);
    EXPECT_GT(first.modificationDate, 1.6e9);

    // A held append descriptor reports the same inode; once the file is deleted and recreated the
    // path's inode differs from the descriptor's, which is how a writer notices.
    auto fd = Files::openForAppend(path).value();
    EXPECT_EQ(Files::fstat(fd).value().inode, first.inode);
    ASSERT_TRUE(Files::remove(path));
    EXPECT_FALSE(Files::lstat(path));
    ASSERT_TRUE(Files::append(path, "three\n"));
    // The open descriptor keeps the deleted file's inode allocated, so the new file cannot be
    // given the same number. With the descriptor closed first, the number could be reused and this
    // comparison would be unreliable.
    EXPECT_NE(Files::lstat(path).value().inode, Files::fstat(fd).value().inode);
}

TEST(FilesTest, ErrorsCarryErrnoCallAndPath) {
    TemporaryDirectory dir;
    // The parent folder is absent too, so even the calls that create a file fail with ENOENT.
    auto missing = dir / "missing" / "file";
    auto status = Files::lstat(missing);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ENOENT);
    EXPECT_EQ(status.error().operation, "lstat");
    EXPECT_EQ(status.error().path, missing.string());
    EXPECT_NE(status.error().description().find("No such file"), std::string::npos);

    EXPECT_EQ(Files::read(missing).error().code, ENOENT);
    EXPECT_EQ(Files::append(missing, "x").error().code, ENOENT);
    EXPECT_EQ(Files::replaceAtomically(missing, "x").error().code, ENOENT);
    EXPECT_EQ(Files::list(missing).error().code, ENOENT);

    ASSERT_TRUE(Files::append(dir / "big", std::string(100, 'x')));
    // The limit is inclusive: 100 bytes fail against 99 but are returned whole against 100.
    EXPECT_EQ(Files::read(dir / "big", 99).error().code, EFBIG);
    EXPECT_EQ(Files::read(dir / "big", 100).value().size(), 100u);
}

TEST(FilesTest, ReplaceAtomicallySetsContentAndExactModeAndLeavesNoTemporaryFile) {
    TemporaryDirectory dir;
    auto path = dir / "config.json";
    ASSERT_TRUE(Files::append(path, "old"));
    ::mode_t old = ::umask(077);
    // Under a mask of 077, a plain create with 0640 would end up as 0600, so the 0640 expected
    // below must survive the mask.
    ASSERT_TRUE(Files::replaceAtomically(path, "new content", 0640));
    ::umask(old);
    EXPECT_EQ(Files::read(path).value(), "new content");
    EXPECT_EQ(Files::lstat(path).value().permissions, 0640u);
    auto entries = Files::list(dir.path()).value();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "config.json");
}

TEST(FilesTest, FailedReplaceLeavesTheOldContentAndNoTemporaryFile) {
    TemporaryDirectory dir;
    auto path = dir / "settings.json";
    ASSERT_TRUE(Files::replaceAtomically(path, "old content"));

    // A file-size limit makes the write of the new bytes fail half way. It is set in a child so
    // the limit cannot touch the rest of the test process.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers only through its exit status, since a gtest failure recorded there would
    // not reach the parent. Leaving by `_exit` runs no destructors, so the child's copy of `dir`
    // is not torn down while the parent still needs the folder.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Four bytes fit and the rest of the 4096 do not. The write returns EFBIG only because
        // SIGXFSZ is ignored; by default that signal ends the process.
        rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = Files::replaceAtomically(path, std::string(4096, 'n'));
        ::_exit(!result && result.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exit status has meaning only after a normal exit, so a child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";

    EXPECT_EQ(Files::read(path).value(), "old content");
    EXPECT_EQ(Files::list(dir.path()).value().size(), 1u);
}

TEST(FilesTest, DirectoriesListingAndRemoval) {
    TemporaryDirectory dir;
    auto nested = dir / "a" / "b" / "c";
    ::mode_t old = ::umask(0);
    ASSERT_TRUE(Files::createDirectories(nested, 0700));
    ::umask(old);
    ASSERT_TRUE(Files::createDirectories(nested)) << "an existing folder is success";
    EXPECT_EQ(Files::lstat(nested).value().permissions, 0700u);
    ASSERT_TRUE(Files::append(dir / "a" / "file", "x"));
    EXPECT_EQ(Files::createDirectories(dir / "a" / "file" / "sub").error().code, ENOTDIR);
    ASSERT_EQ(::symlink("b", (dir / "a" / "link").c_str()), 0);

    auto entries = Files::list(dir / "a").value();
    // Only direct children count, so `c` inside `b` is absent, and the indexes below rely on the
    // order b, file, link.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b");
    EXPECT_EQ(entries[0].status.type, FileType::directory);
    EXPECT_EQ(entries[1].name, "file");
    EXPECT_EQ(entries[1].status.type, FileType::regular);
    EXPECT_GT(entries[1].status.modificationDate, 1.6e9);
    // The link points to the folder `b` but is reported as itself, not as its target.
    EXPECT_EQ(entries[2].name, "link");
    EXPECT_EQ(entries[2].status.type, FileType::symlink);

    EXPECT_FALSE(Files::remove(dir / "a" / "b")) << "a folder that is not empty stays";
    ASSERT_TRUE(Files::remove(nested));
    EXPECT_FALSE(Files::exists(nested));
    ASSERT_TRUE(Files::rename(dir / "a" / "file", dir / "a" / "moved"));
    EXPECT_TRUE(Files::exists(dir / "a" / "moved"));
    ASSERT_TRUE(Files::removeAll(dir / "a"));
    EXPECT_FALSE(Files::exists(dir / "a"));
    EXPECT_TRUE(Files::removeAll(dir / "a")) << "a missing path is success";
}
