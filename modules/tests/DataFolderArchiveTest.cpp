// The whole data folder as one zip: the backup is a fresh archive that Info-ZIP reads, only
// its owner can read it, and a restore puts an archive's tree in place of the data folder or
// leaves every byte of it as it was.
#include "modules/unitDataFolderArchive.h"

#include "core/domain/unitVexaUser.h"
#include "platform/zip/Zip.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vexa;

namespace {

using TTree = std::map<std::string, std::string>; // relative path -> content ("<dir>" for folders)

// Creates the missing parent folders first, because an ofstream cannot open a file in a folder
// that does not exist. An existing file is replaced. The stream is a temporary, so the bytes are
// flushed and the file is closed before the call returns.
void WriteFile(const fs::path& Path, const std::string& Bytes) {
    fs::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Turns a folder into a sorted map, so two trees compare equal whatever order the iterator visited
// them in. Empty folders count too, because each folder gets an entry of its own.
TTree ReadTree(const fs::path& Dir) {
    TTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(Dir)) {
        const std::string name = entry.path().lexically_relative(Dir).generic_string();
        // Links are tested first because is_directory() follows them: a link to a folder would
        // otherwise be recorded as "<dir>".
        if (entry.is_symlink())
            tree[name] = "<link>";
        else if (entry.is_directory())
            tree[name] = "<dir>";
        else {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// Runs the command to its end and returns what it printed. The exit status is dropped, so callers
// have to check the output or the files the command should have made.
std::string Shell(const std::string& Command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((Command + " 2>&1").c_str(), "r"), pclose);
    std::string output;
    std::array<char, 4096> buffer;
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    return output;
}

class DataFolderArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep parallel runs apart. A folder left by an earlier process
        // with the same id is cleared before use.
        root_ = fs::temp_directory_path() /
                ("vexa-whole-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        data_ = root_ / "data";
        // The explicit length 18 keeps the embedded zero byte: 15 characters of text, the zero,
        // then 0x01 and 0x02. Without it the string would end after 15.
        WriteFile(data_ / "VexaDB.db", std::string("SQLite format 3\0\x01\x02", 18));
        WriteFile(data_ / "91110108MA01ABCD2X" / "2025年度企业所得税.dat", "表单数据 A100000");
        WriteFile(data_ / "91110108MA01ABCD2X" / "附表" / "A105000.dat", std::string(70000, 'x'));
        // An empty folder has no file whose path would imply it, so it survives a round trip only
        // if the backup writes an entry for the folder itself.
        fs::create_directories(data_ / "空文件夹");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The trailing slash is deliberate: the archive functions must strip it. Otherwise the staging
    // folder, named by appending ".restore-XXXXXX", would land inside the data folder instead of
    // beside it.
    std::string DataDir() const { return data_.string() + "/"; }
    std::string Zip(const std::string& Name) const { return (root_ / Name).string(); }

    // Only the data folder and the archives the test made are left in the root.
    void ExpectNoLeftovers() const {
        // A forgotten staging or set-aside folder would be called data.restore-XXXXXX or
        // data.previous-XXXXXX, which is neither "data" nor a name ending in ".zip", so it fails
        // here.
        for (const auto& entry : fs::directory_iterator(root_)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "data" || entry.path().extension() == ".zip") << name;
        }
    }

    fs::path root_, data_;
};

TEST_F(DataFolderArchiveTest, RoundTripGivesTheSameTreeAndInfoZipReadsTheOwnerOnlyArchive) {
    const TTree before = ReadTree(data_);
    const std::string archive = Zip("备份.zip");
    BackupDataFolder(DataDir(), archive);

    struct stat info {};
    ASSERT_EQ(stat(archive.c_str(), &info), 0);
    // Only the permission bits are compared. The backup gets 0600 from a umask of 077 while the
    // archive is written and a chmod afterwards.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string test = Shell("unzip -t '" + archive + "'");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

    // The folder is changed in both directions, one subtree removed and one file added. A restore
    // that merely unpacked over the old tree would leave the added file and fail the comparison.
    fs::remove_all(data_ / "91110108MA01ABCD2X");
    WriteFile(data_ / "新增.dat", "after the backup");
    RestoreDataFolder(archive, DataDir());
    EXPECT_EQ(ReadTree(data_), before);
    ExpectNoLeftovers();
}

TEST_F(DataFolderArchiveTest, BackupOverAnOldArchiveHoldsOnlyTheNewEntries) {
    const std::string archive = Zip("old.zip");
    // Makes a valid archive with one foreign entry. If the backup opened it and added to it,
    // stale.txt would still be listed.
    Shell("cd '" + root_.string() +
          "' && echo stale > stale.txt && zip -q old.zip stale.txt && rm stale.txt");
    // Shell() reports no failure, so this makes sure there is an old archive to overwrite. Without
    // one the test would prove nothing.
    ASSERT_TRUE(fs::exists(archive));
    BackupDataFolder(DataDir(), archive);
    const std::string names = Shell("unzip -Z1 '" + archive + "'");
    EXPECT_EQ(names.find("stale.txt"), std::string::npos) << names;
    // Also guards the check above: an error message from unzip would not contain stale.txt either.
    EXPECT_NE(names.find("VexaDB.db"), std::string::npos) << names;
}

TEST_F(DataFolderArchiveTest, ArchiveInsideTheDataFolderAndLinksAreLeftOut) {
    fs::create_symlink("/etc/passwd", data_ / "passwd-link");
    const std::string archive = DataDir() + "self.zip";
    // The archive's path already exists when the backup walks the folder, so the walk does meet it
    // and has to recognise it by its canonical path.
    WriteFile(archive, "an older archive");
    BackupDataFolder(DataDir(), archive);
    const std::string names = Shell("unzip -Z1 '" + archive + "'");
    EXPECT_EQ(names.find("self.zip"), std::string::npos) << names;
    EXPECT_EQ(names.find("passwd-link"), std::string::npos) << names;
}

TEST_F(DataFolderArchiveTest, InfoZipArchivesRestoreAndStoredLinksAreLeftOut) {
    const fs::path source = root_ / "peer";
    // A database whose rows were mostly deleted: its freed pages are zeros.
    const std::string emptiedDatabase = "peer database" + std::string(4 << 20, '\0');
    WriteFile(source / "VexaDB.db", emptiedDatabase);
    WriteFile(source / "账套" / "表.dat", "peer form");
    fs::create_symlink("/etc/passwd", source / "link");
    const std::string archive = Zip("peer.zip");
    // -y stores the link as a link instead of the file it points to, so the archive really holds a
    // link entry for the restore to skip.
    Shell("cd '" + source.string() + "' && zip -q -9 -y -r '" + archive + "' .");
    fs::remove_all(source);

    RestoreDataFolder(archive, DataDir());
    const TTree restored = ReadTree(data_);
    // Four mebibytes of zeros deflate to a tiny entry. This passes only because the restore lifts
    // the compression ratio limit while keeping the size limits.
    EXPECT_EQ(restored.at("VexaDB.db"), emptiedDatabase);
    EXPECT_EQ(restored.at("账套/表.dat"), "peer form");
    EXPECT_EQ(restored.count("link"), 0u);
}

// Archives that must leave the data folder byte-identical, with nothing left beside it.
TEST_F(DataFolderArchiveTest, RefusedArchivesLeaveTheDataFolderUnchanged) {
    // Puts a harmless replacement of the database before the bad entry. A restore that wrote
    // straight into the data folder would have changed VexaDB.db by the time it reached the bad
    // name.
    const auto hostile = [&](const std::string& Name, const std::string& Entry) {
        zip::TZipWriter writer(Zip(Name));
        writer.AddBytes("VexaDB.db", "replacement");
        writer.AddBytes(Entry, "escaped");
        writer.Commit();
        return Zip(Name);
    };
    const std::string good = Zip("good.zip");
    BackupDataFolder(DataDir(), good);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // libzip refuses to write a name twice: a second name of the same length is renamed in
    // the written bytes (local header and central directory alike).
    std::string twice;
    {
        std::ifstream in(hostile("twice.zip", "VexaDB.dc"), std::ios::binary);
        twice.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Index 8 is the final "c", so "VexaDB.dc" becomes "VexaDB.db". A changed name no longer
    // matches, which lets the search restart from the beginning and still end.
    for (std::size_t at; (at = twice.find("VexaDB.dc")) != std::string::npos;)
        twice[at + 8] = 'b';
    WriteFile(root_ / "twice.zip", twice);
    ASSERT_TRUE(fs::exists(Zip("twice.zip")));
    // A zip keeps its central directory at the end, so the first half of the bytes has none.
    WriteFile(root_ / "truncated.zip", bytes.substr(0, bytes.size() / 2));
    WriteFile(root_ / "text.zip", "not an archive at all");
    // A stored (uncompressed) entry with one byte changed: its checksum no longer matches.
    WriteFile(root_ / "stored" / "form.dat", "MARKER-" + std::string(200, 'f'));
    Shell("cd '" + (root_ / "stored").string() + "' && zip -q -0 ../stored.zip form.dat");
    fs::remove_all(root_ / "stored");
    std::string damaged;
    {
        std::ifstream in(Zip("stored.zip"), std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(Zip("stored.zip"));
    ASSERT_NE(damaged.find("MARKER-"), std::string::npos);
    // Offset 3 is the "K" of the marker: 0x4B ^ 0x20 gives 0x6B, "k". The length stays the same,
    // so only the checksum can reveal the change.
    damaged[damaged.find("MARKER-") + 3] ^= 0x20;
    WriteFile(root_ / "damaged.zip", damaged);

    const std::pair<std::string, std::string> cases[] = {
        {"parent step", hostile("dots.zip", "../escaped.txt")},
        {"nested parent step", hostile("nested.zip", "a/../../escaped.txt")},
        {"absolute path", hostile("absolute.zip", "/tmp/vexa-escaped.txt")},
        {"drive", hostile("drive.zip", "C:/escaped.txt")},
        {"backslashes", hostile("backslash.zip", "..\\escaped.txt")},
        {"dot step", hostile("dot.zip", "a/./escaped.txt")},
        {"name used twice", Zip("twice.zip")},
        {"file below a file", hostile("below.zip", "VexaDB.db/inner.txt")},
        {"missing archive", Zip("missing.zip")},
        {"truncated archive", Zip("truncated.zip")},
        {"not a zip", Zip("text.zip")},
        {"damaged entry", Zip("damaged.zip")},
    };
    const TTree before = ReadTree(data_);
    // The cases share one data folder and one snapshot, so damage done by one archive would also
    // show in those after it.
    for (const auto& [why, archive] : cases) {
        EXPECT_THROW(RestoreDataFolder(archive, DataDir()), EDataArchiveError) << why;
        EXPECT_EQ(ReadTree(data_), before) << why;
        // Staging sits directly under root_, so "../escaped.txt" taken literally from there would
        // arrive exactly at this path.
        EXPECT_FALSE(fs::exists(root_ / "escaped.txt")) << why;
    }
    EXPECT_FALSE(fs::exists("/tmp/vexa-escaped.txt"));
    ExpectNoLeftovers();
}

TEST(DataRights, OnlyTheAdministratorOrASupervisorMayReplaceAllData) {
    const auto user = [](const std::string& Name, bool Supervisor) {
        TVexaUserProfile profile;
        profile.userName = Name;
        profile.Supervisor = Supervisor;
        return profile;
    };
    // The lookalike differs from "sa" in case and by a trailing space. The name is compared
    // exactly, with no trimming or case folding, so it gains no rights.
    const TVexaUserProfile sa = user("sa", false), boss = user("zhangsan", true),
                           clerk = user("lisi", false), lookalike = user("SA ", false);
    // The name alone is enough here, since this profile has Supervisor false; the next one passes
    // by the flag alone.
    EXPECT_TRUE(MayReplaceAllData(&sa));
    EXPECT_TRUE(MayReplaceAllData(&boss));
    EXPECT_FALSE(MayReplaceAllData(&clerk));
    EXPECT_FALSE(MayReplaceAllData(&lookalike));
    EXPECT_FALSE(MayReplaceAllData(nullptr));
}

} // namespace
