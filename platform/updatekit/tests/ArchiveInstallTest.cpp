// Zip packages installed into an installation tree: results compared with Info-ZIP's unzip,
// hostile entries refused before anything changes, failures half-way rolled back, and files
// replaced by rename so that a loaded library keeps working.
#include "platform/updatekit/ArchiveInstall.h"
#include "platform/updatekit/PackageError.h"
#include "testsupport/UpdatePackages.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;
using test::TZipEntry;
using Kind = TZipEntry::TKind;

// Every path under a folder with its content ("<dir>" for folders, "-> target" for links).
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise be recorded as "<dir>" and a swapped folder would go unnoticed.
        if (entry.is_symlink())
            tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[relative] = "<dir>";
        else
            tree[relative] = test::ReadBytes(entry.path().string());
    }
    return tree;
}

unsigned Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Gives each test a fresh installation under root and, beside it, an empty folder that no
// installation may write to. Tests take a Tree of root before the call and compare it afterwards.
class ArchiveInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteBytes(root + "bin/keep.txt", "old");
        test::WriteBytes(root + "template/readme.txt", "模板");
        // TStagedInstall makes this folder when it is missing and does not remove it again; having
        // it from the start keeps the trees before and after a refused package equal.
        fs::create_directories(root + "update");
        fs::create_directories(outside);
    }

    // The archive has one fixed path outside root, so it never shows up in Tree(root), and a test
    // holds one such package at a time.
    std::string Zip(const std::vector<TZipEntry>& entries) {
        const std::string path = dir.Path() + "pkg.zip";
        test::WriteZip(path, entries);
        return path;
    }

    // Must stay the first member: root and outside are initialised from its path, in the order of
    // declaration.
    test::TTempDir dir;
    const std::string root = dir.Path() + "root/";
    const std::string outside = dir.Path() + "outside/";
};

TEST_F(ArchiveInstallTest, InstallsWhatUnzipExtracts) {
    const std::string source = dir.Path() + "source/";
    test::WriteBytes(source + "bin/keep.txt", "new");
    test::WriteBytes(source + "bin/tool.sh", "#!/bin/sh\necho 1\n");
    fs::permissions(source + "bin/tool.sh", fs::perms(0755));
    test::WriteBytes(source + "template/年度/A100000.xml", "<表/>");
    // The digits of 0 to 299999 make 1,688,890 bytes, so this entry is far larger than the others.
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += std::to_string(i);
    test::WriteBytes(source + "data/big.bin", big);
    fs::create_directories(source + "images/empty");
    const std::string zip = dir.Path() + "peer.zip";
    ASSERT_EQ(
        std::system(
            ("cd '" + source + "' && zip -qr '" + zip + "' bin template data images").c_str()),
        0);
    // The copy is taken before the installation changes root, so both tools start from the same
    // tree; -o lets unzip overwrite keep.txt without asking.
    fs::copy(root, dir.Path() + "peer", fs::copy_options::recursive);
    ASSERT_EQ(std::system(("unzip -qo '" + zip + "' -d '" + dir.Path() + "peer'").c_str()), 0);

    InstallZipPackage(zip, root, root);

    EXPECT_EQ(Tree(root), Tree(dir.Path() + "peer"));
    // Tree compares contents and not permissions, so the modes are checked on their own.
    EXPECT_EQ(Mode(root + "bin/tool.sh"), 0755u);
    EXPECT_EQ(Mode(root + "bin/keep.txt"), 0644u);
    EXPECT_TRUE(fs::is_empty(root + "update")) << "the staging folder is gone";
}

TEST_F(ArchiveInstallTest, InstallsIntoAFolderBelowTheRootAndCreatesIt) {
    // Neither "new" nor "sub" exists yet, so folders have to be made both on the way to the target
    // and below it.
    InstallZipPackage(Zip({{"a.xml", "<a/>"}, {"sub/b.xml", "<b/>"}}), root,
                      root + "template/new/");
    EXPECT_EQ(test::ReadBytes(root + "template/new/a.xml"), "<a/>");
    EXPECT_EQ(test::ReadBytes(root + "template/new/sub/b.xml"), "<b/>");
}

TEST_F(ArchiveInstallTest, HostileEntriesChangeNothing) {
    const std::string absolute = outside + "abs.txt";
    const struct {
        const char* what;
        TZipEntry entry;
    } cases[] = {
        {"parent folder", {"../x.txt", "x"}},
        {"parent inside a path", {"bin/../../x.txt", "x"}},
        {"backslash parent", {"..\\x.txt", "x"}},
        {"absolute path", {absolute, "x"}},
        {"drive letter", {"C:/x.txt", "x"}},
        {"parent folder entry", {"../d/", "", Kind::Directory}},
        {"symbolic link", {"bin/link", outside, Kind::Symlink}},
        {"link to a file outside", {"bin/passwd", "/etc/passwd", Kind::Symlink}},
    };
    // One snapshot serves all cases, because no case may leave a trace for the next one.
    const auto before = Tree(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good entry before the hostile one must not be installed either.
        const std::string zip = Zip({{"bin/new.txt", "new"}, c.entry, {"bin/keep.txt", "new"}});
        EXPECT_THROW(InstallZipPackage(zip, root, root), EPackageError);
        EXPECT_EQ(Tree(root), before);
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_TRUE(fs::is_empty(dir.Path() + "root/update"));
        // This is where "../x.txt" would land, beside root and so outside what Tree(root) covers.
        EXPECT_FALSE(fs::exists(dir.Path() + "x.txt"));
    }
}

TEST_F(ArchiveInstallTest, SymbolicLinkMadeByInfoZipIsRefused) {
    const std::string source = dir.Path() + "source/";
    fs::create_directories(source + "bin");
    fs::create_symlink("/etc/passwd", source + "bin/passwd");
    const std::string zip = dir.Path() + "links.zip";
    // With -y zip stores the link itself; without it the archive would hold a plain copy of the
    // file behind the link, and nothing would have to be refused.
    ASSERT_EQ(std::system(("cd '" + source + "' && zip -qry '" + zip + "' bin").c_str()), 0);
    const auto before = Tree(root);
    EXPECT_THROW(InstallZipPackage(zip, root, root), EPackageError);
    EXPECT_EQ(Tree(root), before);
}

TEST_F(ArchiveInstallTest, FolderLinkInsideTheRootIsNotFollowedOut) {
    fs::create_directory_symlink(outside, root + "data");
    const auto before = Tree(root);
    // Here the link is met as the parent folder of an entry.
    EXPECT_THROW(InstallZipPackage(Zip({{"data/x.txt", "x"}}), root, root), EPackageError);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(Tree(root), before);
    // Here the target folder itself is the link. Its path lies inside root by text, so the
    // constructor's comparison lets it pass and the lstat in EnsureDirectories has to refuse it.
    EXPECT_THROW(InstallZipPackage(Zip({{"x.txt", "x"}}), root, root + "data"), EPackageError);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ArchiveInstallTest, TargetFolderOutsideTheRootIsRefused) {
    const std::string zip = Zip({{"x.txt", "x"}});
    // The last two begin with the text of root, so a plain prefix comparison would accept them;
    // once ".." is resolved, all three name the same folder beside root.
    for (const std::string& target : {outside, root + "../outside", root + "bin/../../outside"})
        EXPECT_THROW(InstallZipPackage(zip, root, target), EPackageError) << target;
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ArchiveInstallTest, FailureHalfWayPutsEverythingBack) {
    // A folder that is not empty stands where the last entry wants a file. The entries before it
    // replace a file, add one and create two nested folders, which covers each kind of step that
    // Rollback undoes.
    fs::create_directories(root + "template/a.xml");
    test::WriteBytes(root + "template/a.xml/inner", "kept");
    const auto before = Tree(root);
    const std::string zip = Zip({
        {"bin/keep.txt", "replaced"},
        {"bin/new.txt", "added"},
        {"data/sub/deep.txt", "in new folders"},
        {"template/a.xml", "a file where a folder stands"},
    });
    try {
        InstallZipPackage(zip, root, root);
        ADD_FAILURE() << "the installation should fail";
    } catch (const EPackageError& e) {
        // The message must name the blocked path, which shows that the installation failed there
        // and not at an earlier entry.
        EXPECT_NE(std::string(e.what()).find("template/a.xml"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Tree(root), before);
}

TEST_F(ArchiveInstallTest, DamagedArchiveChangesNothing) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += std::to_string(i * 7919);
    const std::string zip = Zip({{"bin/keep.txt", bytes}, {"bin/b.txt", bytes}});
    const auto before = Tree(root);
    const std::string whole = test::ReadBytes(zip);
    // Half the archive loses its end; 30 bytes less removes the closing record, which takes at
    // least 22, and some of the directory before it; 10 bytes do not even hold one entry header.
    for (const std::size_t cut : {whole.size() / 2, whole.size() - 30, std::size_t{10}}) {
        test::WriteBytes(zip, whole.substr(0, cut));
        EXPECT_THROW(InstallZipPackage(zip, root, root), EPackageError) << cut;
        EXPECT_EQ(Tree(root), before);
    }
    std::string flipped = whole;
    // XOR with a value other than zero is sure to change the byte. The length stays the same, so
    // this damage cannot show as missing data.
    flipped[100] ^= 0x55;
    test::WriteBytes(zip, flipped);
    EXPECT_THROW(InstallZipPackage(zip, root, root), EPackageError);
    EXPECT_EQ(Tree(root), before);
}

TEST_F(ArchiveInstallTest, GbkNamesArriveAsUtf8AndLaterDuplicatesWin) {
    InstallZipPackage(Zip({{"template/申报表.xml", "gbk", Kind::File, 0644, true},
                           {"bin/twice.txt", "first"},
                           {"bin/twice.txt", "second"}}),
                      root, root);
    EXPECT_EQ(test::ReadBytes(root + "template/申报表.xml"), "gbk");
    // The second AddFile truncates the staged copy and keeps the one entry, so the file is moved
    // into place once, with the later content.
    EXPECT_EQ(test::ReadBytes(root + "bin/twice.txt"), "second");
}

TEST_F(ArchiveInstallTest, ReplacedFileKeepsItsExecuteBits) {
    test::WriteBytes(root + "bin/Vexa", "old program");
    fs::permissions(root + "bin/Vexa", fs::perms(0755));
    InstallZipPackage(Zip({{"bin/Vexa", "new program", Kind::File, 0644}}), root, root);
    EXPECT_EQ(test::ReadBytes(root + "bin/Vexa"), "new program");
    // The package says 0644, but the execute bits of the replaced 0755 file are kept, so the
    // program can still be started.
    EXPECT_EQ(Mode(root + "bin/Vexa"), 0755u);
}

TEST_F(ArchiveInstallTest, LoadedLibraryReplacedUnderneathKeepsWorking) {
    const std::string library = root + "bin/libloaded.so";
    fs::copy_file(VEXA_LOADED_LIBRARY_1, library);
    // From here the process has the file mapped. Rewriting it in place would change code that is
    // in use, whereas a rename gives the path a new file and leaves the mapped one alone.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using Generation = int (*)();
    const auto generation = reinterpret_cast<Generation>(::dlsym(handle, "vexa_loaded_generation"));
    ASSERT_NE(generation, nullptr);
    ASSERT_EQ(generation(), 1);

    const std::string second = test::ReadBytes(VEXA_LOADED_LIBRARY_2);
    InstallZipPackage(Zip({{"bin/libloaded.so", second, Kind::File, 0755}}), root, root);

    EXPECT_EQ(generation(), 1) << "the loaded copy must stay the one that was mapped";
    // The path already leads to the new library, while the handle still runs the old one.
    EXPECT_EQ(test::ReadBytes(library), second);
    ::dlclose(handle);
}

} // namespace
} // namespace vexa::updatekit
