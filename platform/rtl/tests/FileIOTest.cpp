// Atomic saves: what a killed or failed save leaves, links written through, permissions and
// owner kept, the private temporary file, and the removal of stale temporaries.
#include "platform/rtl/FileIO.h"

#include "platform/rtl/SysUtils.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vexa::rtl;
namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture for each test, so Names() shows just what that test's
// own saves left behind.
class FileIOTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path()))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t Mode(const std::string& path) {
        struct stat info {};
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    vexa::test::TTempDir dir_;
};

TEST_F(FileIOTest, AKilledSaveKeepsTheOldFileAndItsLeftoverGoesAtTheNextSave) {
    WriteFileAtomically(Path("a.ini"), "old");
    // The save has to die in a process of its own, because SIGKILL runs no destructors or handlers
    // and would end the test run as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteFileAtomically(Path("a.ini"), [](TFileSink& sink) {
            sink.Write(std::string(1 << 17, 'n'));
            raise(SIGKILL);
        });
        // Reached just when the kill did not happen. It leaves without the test runner's exit
        // handlers, and the normal exit then fails the WIFSIGNALED check in the parent.
        _exit(0);
    }
    int status = 0;
    // The child must be gone before the directory is looked at.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileBytes(Path("a.ini")), "old");
    ASSERT_EQ(Names().size(), 2u) << "the killed save's temporary file is still there";

    // a leftover of another file's saves is not ours to remove
    WriteFileAtomically(Path(TemporaryFilePrefix("b.ini") + "123456"), "other");
    WriteFileAtomically(Path("a.ini"), "new");
    EXPECT_EQ(ReadFileBytes(Path("a.ini")), "new");
    // The list is in sorted order, so this also relies on the temporary prefix sorting before
    // "a.ini".
    EXPECT_EQ(Names(), (std::vector<std::string>{TemporaryFilePrefix("b.ini") + "123456", "a.ini"}));
}

TEST_F(FileIOTest, ASaveInProgressIsNeverTakenForALeftover) {
    // a temporary file that another save holds locked stays while that save runs
    const std::string busy = Path(TemporaryFilePrefix("a.ini") + "ABCDEF");
    WriteFileAtomically(busy, "in progress");
    // A flock lock belongs to the open file, not to the process, so the lock taken through this
    // descriptor also holds against the save made by the same process below.
    const int fd = open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    WriteFileAtomically(Path("a.ini"), "x");
    EXPECT_TRUE(fs::exists(busy));
    // Closing the descriptor drops the lock, and from then on the file counts as a leftover that
    // the next save removes.
    close(fd);
    WriteFileAtomically(Path("a.ini"), "y");
    EXPECT_FALSE(fs::exists(busy));
}

TEST_F(FileIOTest, AFailedProducerLeavesTheOldFileAndNoTemporary) {
    WriteFileAtomically(Path("a.txt"), "old");
    // The producer's exception passes through the save to the caller, after the half-written
    // temporary has been removed.
    EXPECT_THROW(WriteFileAtomically(Path("a.txt"),
                                     [](TFileSink& sink) {
                                         sink.Write("half");
                                         throw EInOutError("stopped");
                                     }),
                 EInOutError);
    EXPECT_EQ(ReadFileBytes(Path("a.txt")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
    // A missing directory is not created; the save raises.
    EXPECT_THROW(WriteFileAtomically(Path("missing/a.txt"), "x"), EInOutError);
}

TEST_F(FileIOTest, LinksAreWrittenThroughToWhatTheyLeadTo) {
    fs::create_directories(dir_ / "real");
    WriteFileAtomically(Path("real/target.ini"), "old");
    // The target is relative, so it has to be resolved against the link's directory, not the
    // working directory. With link2.ini on top there are two steps to follow, and replacing the
    // file at the link's own path would turn the link into a plain file.
    fs::create_symlink("real/target.ini", dir_ / "link.ini");
    fs::create_symlink(dir_ / "link.ini", dir_ / "link2.ini");
    WriteFileAtomically(Path("link2.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link2.ini"));
    EXPECT_EQ(ReadFileBytes(Path("real/target.ini")), "new");

    // a link that leads nowhere yet gets its target made
    fs::create_symlink("real/later.ini", dir_ / "dangling.ini");
    WriteFileAtomically(Path("dangling.ini"), "made");
    EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.ini"));
    EXPECT_EQ(ReadFileBytes(Path("real/later.ini")), "made");

    // A link to itself has to end in an error, not in endless following.
    fs::create_symlink("loop.ini", dir_ / "loop.ini");
    EXPECT_THROW(WriteFileAtomically(Path("loop.ini"), "x"), EInOutError);
}

TEST_F(FileIOTest, PermissionsAndOwnerAreKeptAndTheTemporaryIsPrivate) {
    WriteFileAtomically(Path("kept"), "1");
    fs::permissions(Path("kept"), fs::perms(0640));
    // The temporary exists just while the save runs, so its mode is looked at from inside the
    // producer.
    WriteFileAtomically(Path("kept"), [this](TFileSink& sink) {
        for (const std::string& name : Names())
            if (name != "kept")
                EXPECT_EQ(Mode(Path(name)), 0600u) << "the bytes in progress are the owner's only";
        sink.Write("2");
    });
    EXPECT_EQ(Mode(Path("kept")), 0640u);

    // The umask 027 takes 0666 down to 0640. It applies to the whole process, so it is put back
    // right after the save.
    const mode_t saved = umask(027);
    WriteFileAtomically(Path("new"), "x");
    umask(saved);
    EXPECT_EQ(Mode(Path("new")), 0640u) << "a new file follows the umask";

    // Giving a file to another user takes root; the checks above have run by then.
    if (geteuid() != 0)
        GTEST_SKIP() << "keeping another owner needs root";
    ASSERT_EQ(chown(Path("kept").c_str(), 4321, 4321), 0);
    WriteFileAtomically(Path("kept"), "3");
    struct stat info {};
    stat(Path("kept").c_str(), &info);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4321u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
