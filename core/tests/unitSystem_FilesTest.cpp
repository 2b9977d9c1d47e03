// File and directory utilities: names, listing and clearing, version notes of binaries and
// the nested password-protected directory zips, checked against the standard zip tools.
#include "core/utils/unitSystem_Files.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/zip/Zip.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Gives each test a real folder of its own. Paths given to the helpers are relative to root_,
// which ends with a slash so that names can be appended directly.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run at the same time out of
        // each other's folders.
        root_ = (fs::temp_directory_path() /
                 ("vexa-files-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string() +
                "/";
        // A run that was killed may have left a folder under the same process id and name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the parent folders on the way and returns the full path, so the call can stand
    // directly as an argument of the routine under test.
    std::string Put(const std::string& relative, const std::string& content = "x") const {
        fs::create_directories(fs::path(root_ + relative).parent_path());
        rtl::WriteFileAtomically(root_ + relative, content);
        return root_ + relative;
    }
    std::string Read(const std::string& relative) const {
        return rtl::ReadFileBytes(root_ + relative);
    }
    bool Exists(const std::string& relative) const { return fs::exists(root_ + relative); }
    // Runs a command in the test folder; true when it exits with 0.
    bool Run(const std::string& command) const {
        // The change of folder happens in the child shell and does not touch the test process. The
        // redirection covers the last command of an && chain only.
        return std::system(("cd '" + root_ + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Folder order is not defined, so lists are sorted before comparing. The order is by bytes:
    // "." comes first and capitals precede small letters, hence "B.XML" before "a.xml".
    Names Sorted(Names names) const {
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
};

} // namespace

TEST(PathRoutines, NamesAndChecks) {
    // Only the last extension goes, and a dot in a folder name does not count as one.
    EXPECT_EQ(ExtractFileNameNoExt("/x/a.b.xml"), "a.b");
    EXPECT_EQ(ExtractFileNameNoExt("a"), "a");
    EXPECT_EQ(ExtractFileNameNoExt("/x.d/a"), "a");
    // Blanks at the ends are trimmed and a slash is added only where it is absent. A blank path
    // stays empty; turned into "/", it would name the root folder.
    EXPECT_EQ(AddDirSuffix(" /a/b "), "/a/b/");
    EXPECT_EQ(AddDirSuffix("/a/"), "/a/");
    EXPECT_EQ(AddDirSuffix("  "), "");
    for (const char* path : {"/usr", "C:\\x", "c:/x", "/"})
        EXPECT_TRUE(OSPathIsAbsolute(path)) << path;
    // A drive counts only as a letter, a colon and a slash of either kind. So "C:" and "C:x" are
    // relative, as are a digit for a drive and a lone leading backslash.
    for (const char* path : {"", "C:", "a/b", "1:\\x", "C:x", "\\x"})
        EXPECT_FALSE(OSPathIsAbsolute(path)) << path;
    EXPECT_TRUE(HasAny("税务局", "局x"));
    // An empty set of characters matches nothing.
    EXPECT_FALSE(HasAny("abc", ""));
    EXPECT_FALSE(HasAny("abc", "xyz"));
    // Wildcards, blanks and parentheses are accepted in a name; the empty name and the signs in
    // the list below are not.
    EXPECT_TRUE(OSValidFileName("报表 (1)*?.xls"));
    for (const char* name : {"", "a<b", "a>b", "a\"b", "a[b", "a]b", "a|b"})
        EXPECT_FALSE(OSValidFileName(name)) << name;
}

TEST(ModulePath, IsTheFolderOfTheCoreLibrary) {
    // The environment must define VEXA_STAGE_DIR, because a std::string cannot be built from a
    // null pointer.
    const std::string bin = std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/";
    // The expected path is made canonical first, so that a link in the stage folder's path does
    // not make equal folders look different.
    EXPECT_EQ(GetModulePath(), fs::weakly_canonical(bin).string() + "/");
    EXPECT_FALSE(IsMainApplication());
}

TEST_F(FilesTest, DirectoriesSizesAndDates) {
    OSForceDirectories(root_ + "a/b/");
    EXPECT_TRUE(OSDirExists(root_ + "a/b"));
    // The root folder and the empty path leave nothing to create, and neither may raise.
    OSForceDirectories("/");
    OSForceDirectories("");
    const std::string file = Put("f.bin", "12345");
    EXPECT_EQ(OSGetFileSize(file), 5);
    // -1 stands for "no such file" and covers folders too, which keeps it apart from the 0 of an
    // empty file.
    EXPECT_EQ(OSGetFileSize(root_ + "a"), -1);
    EXPECT_EQ(OSGetFileSize(root_ + "none"), -1);
    EXPECT_FALSE(OSDirExists(file));
    EXPECT_EQ(OSFileDateTime(root_ + "none"), 0);
    // Dates are counted in days, so 1/24/60 allows a difference of one minute.
    EXPECT_NEAR(OSFileDateTime(file), rtl::Now(), 1.0 / 24 / 60);
    const std::string temp = OSGetTempFileName("~VEXA");
    // Only the first three characters of the prefix are used. The file already exists, empty, when
    // the name is returned; it is removed by hand here because TearDown clears only root_.
    EXPECT_EQ(fs::path(temp).filename().string().substr(0, 3), "~VE");
    EXPECT_EQ(OSGetFileSize(temp), 0);
    fs::remove(temp);
}

TEST_F(FilesTest, WholeFilesAsByteArrays) {
    const TByteArray bytes = {0, 1, 0xFF, 'a'};
    ByteArrayToFIle(bytes, root_ + "b.bin");
    EXPECT_EQ(FileToByteArray(root_ + "b.bin"), bytes);
    EXPECT_THROW(FileToByteArray(root_ + "none"), rtl::EInOutError);
    // Writing does not create missing parent folders, unlike the Put helper.
    EXPECT_THROW(ByteArrayToFIle(bytes, root_ + "no/dir/b.bin"), rtl::EInOutError);
}

TEST_F(FilesTest, CopiesFilesAndFolders) {
    Put("src/a.txt", "A");
    Put("src/sub/b.txt", "B");
    // Because dst exists, the source folder is copied into it under its own name, as dst/src. The
    // target "copy" below does not exist yet and becomes the copy itself.
    fs::create_directories(root_ + "dst");
    EXPECT_TRUE(CopyFileOrDir(root_ + "src/", root_ + "dst/"));
    EXPECT_EQ(Read("dst/src/sub/b.txt"), "B");
    EXPECT_TRUE(CopyFileOrDir(root_ + "src", root_ + "copy"));
    EXPECT_EQ(Read("copy/a.txt"), "A");
    Put("src/a.txt", "A2");
    // An existing target file is replaced.
    EXPECT_TRUE(CopyFileOrDir(root_ + "src/a.txt", root_ + "copy/a.txt"));
    EXPECT_EQ(Read("copy/a.txt"), "A2");
    // A folder cannot be copied into itself: the copy would keep finding its own output. This is
    // reported as false, like a missing source.
    EXPECT_FALSE(CopyFileOrDir(root_ + "src", root_ + "src/sub"));
    EXPECT_FALSE(CopyFileOrDir(root_ + "none", root_ + "x"));
}

TEST_F(FilesTest, IniValues) {
    const std::string ini =
        Put("BrancheVer.ini", "[SYSTEM]\r\nKORVANPLUSFUNC=1\r\nLong=税务局ab\r\n");
    // Section and key are found regardless of case.
    EXPECT_EQ(ReadIniFile(ini, "system", "korvanplusfunc", "d"), "1");
    EXPECT_EQ(ReadIniFile(ini, "SYSTEM", "missing", "d"), "d");
    // With no file at all ReadIniFile gives an empty text and not the default, which it uses only
    // for a missing key. IniFileReadString gives the default in that case, as the last check
    // shows.
    EXPECT_EQ(ReadIniFile(root_ + "none.ini", "SYSTEM", "KORVANPLUSFUNC", "d"), "");
    // A buffer of 6 bytes holds 5 bytes of GBK text: two Chinese characters.
    EXPECT_EQ(IniFileReadString("SYSTEM", "Long", "", ini, 6), "税务");
    // The full value takes 8 bytes in GBK. With room for 5 the cut would fall inside the third
    // character, so that character is dropped whole.
    EXPECT_EQ(IniFileReadString("SYSTEM", "Long", "", ini, 100), "税务局ab");
    EXPECT_EQ(IniFileReadString("SYSTEM", "x", "dflt", root_ + "none.ini", 100), "dflt");
}

TEST_F(FilesTest, ListsEntriesOfOneFolder) {
    Put("t/a.xml");
    Put("t/B.XML");
    Put("t/c.txt");
    Put("t/sub/d.xml");
    // "*.*" also matches names without a dot, such as "sub", and the entries "." and "..". The
    // content of sub is not listed.
    EXPECT_EQ(Sorted(FindFileList(root_ + "t/", "*.*", true)),
              (Names{".", "..", "B.XML", "a.xml", "c.txt", "sub"}));
    // The pattern ignores case, so "*.xml" finds "B.XML" too.
    EXPECT_EQ(Sorted(FindFileList(root_ + "t/", "*.xml", false)), (Names{"B.XML", "a.xml"}));
    EXPECT_EQ(FindFileList(root_ + "t/", "?.txt", false), Names{"c.txt"});
    // A missing folder gives an empty list, not an error.
    EXPECT_EQ(FindFileList(root_ + "none/", "*.*", false), Names{});
}

TEST_F(FilesTest, FindsFilesByTheirLastThreeCharacters) {
    Put("img/a.ICO");
    Put("img/b.jpeg");
    Put("img/s/c.ico");
    Put("img/.hidden.ico");
    Names found;
    // The last three characters of a name are compared with the whole extension. "b.jpeg" ends in
    // "peg", which never equals "jpeg", so that file is not found. Case is ignored and hidden
    // files are skipped.
    FindFilesByExName(root_ + "img", {"ico", "jpeg"}, false, found, false);
    EXPECT_EQ(found, Names{"a.ICO"});
    // Results are appended, so the entry already in the list has to survive. With both flags set
    // the search enters subfolders and gives full paths.
    found = {"kept"};
    FindFilesByExName(root_ + "img", {"ico", "jpeg"}, true, found, true);
    EXPECT_EQ(Sorted(found), (Names{root_ + "img/a.ICO", root_ + "img/s/c.ico", "kept"}));
}

TEST_F(FilesTest, DeletesFilesByPattern) {
    Put("d/a.tmp");
    Put("d/b.tmp");
    Put("d/c.txt");
    fs::create_directories(root_ + "d/dir.tmp");
    // The folder dir.tmp fits the pattern too but stays, since only files are deleted.
    EXPECT_TRUE(OSDeleteFiles(root_ + "d/*.tmp"));
    EXPECT_EQ(Sorted(FindFileList(root_ + "d/", "*", false)),
              (Names{".", "..", "c.txt", "dir.tmp"}));
    // False means that no file matched.
    EXPECT_FALSE(OSDeleteFiles(root_ + "d/*.none"));
    OSDeleteFilesEx({root_ + "d/*.txt"});
    EXPECT_TRUE(Exists("d/c.txt")) << "the pattern list form deletes nothing";
}

TEST_F(FilesTest, ClearsTrees) {
    Put("c/a.txt");
    Put("c/.hidden");
    Put("c/s/t/b.txt");
    // Without the flag, files go at each depth while the folders stay.
    EXPECT_TRUE(OSClearDir(root_ + "c/", false));
    EXPECT_EQ(Sorted(FindFileList(root_ + "c/", "*", false)), (Names{".", "..", ".hidden", "s"}));
    EXPECT_TRUE(OSDirExists(root_ + "c/s/t"));
    // a hidden file is skipped, so the folder that holds it cannot be removed
    EXPECT_THROW(OSClearDir(root_ + "c", true), rtl::EInOutError);
    // The hidden file outlives the failed attempt as well.
    EXPECT_EQ(Read("c/.hidden"), "x");
    fs::remove(root_ + "c/.hidden");
    // Puts folders and file back, so that the complete removal below starts from a nested tree
    // whatever the failed call had already cleared.
    Put("c/s/t/b.txt");
    EXPECT_TRUE(OSClearDir(root_ + "c", true));
    EXPECT_FALSE(Exists("c"));
    // The folder is gone by now, and a missing folder gives false instead of an exception.
    EXPECT_FALSE(OSClearDir(root_ + "c", true));
}

TEST_F(FilesTest, ClearingFollowsNoLinkOutOfTheTree) {
    Put("outside/keep.txt");
    Put("c/a.txt");
    // A link to a folder looks like a subfolder. If the clearing entered it, keep.txt would be
    // deleted although it lies outside the tree.
    fs::create_directory_symlink(root_ + "outside", root_ + "c/link");
    // The link itself is removed, otherwise c could not be.
    EXPECT_TRUE(OSClearDir(root_ + "c/", true));
    EXPECT_FALSE(Exists("c"));
    EXPECT_EQ(Read("outside/keep.txt"), "x");
}

TEST_F(FilesTest, ClearsByTheLastThreeCharactersWithCaseCounting) {
    // The five names probe the comparison of the last three characters: "xzip" goes although it
    // has no dot, "b.ZIP" stays because case counts here, and "c.zip2" stays because it ends in
    // "ip2".
    Put("z/a.zip");
    Put("z/xzip");
    Put("z/b.ZIP");
    Put("z/c.zip2");
    Put("z/s/d.zip");
    EXPECT_TRUE(OSClearDirByExtName(root_ + "z/", false, {"zip"}));
    EXPECT_EQ(Sorted(FindFileList(root_ + "z/", "*", false)),
              (Names{".", "..", "b.ZIP", "c.zip2", "s"}));
    // Subfolders are searched even when folders are not to be removed.
    EXPECT_FALSE(Exists("z/s/d.zip"));
    // With RemoveDirs the emptied folder goes; the top folder still holds files: false.
    EXPECT_FALSE(OSClearDirByExtName(root_ + "z/", true, {"zip"}));
    EXPECT_FALSE(Exists("z/s"));
    // A missing folder gives false as well.
    EXPECT_FALSE(OSClearDirByExtName(root_ + "none/", false, {"zip"}));
}

TEST_F(FilesTest, VersionTextsOfTheStagedBinaries) {
    const std::string bin = std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/";
    // The version texts are read from the binary on disk. The program and, further down, the
    // shared library go through the same routine.
    std::unique_ptr<TOSFileVersionInfo> host = OSFileVersionInfo(bin + "Vexa");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->ProductName, "Vexa");
    EXPECT_EQ(host->FileVersion, "1.0.0.0");
    EXPECT_EQ(host->ProductVersion, "1.0.0.0");
    EXPECT_EQ(host->InternalName, "Vexa");
    EXPECT_EQ(host->OriginalFileName, "Vexa");
    // A text that is not recorded comes back empty.
    EXPECT_EQ(host->CompanyName, "");
    std::unique_ptr<TOSFileVersionInfo> core = OSFileVersionInfo(bin + "libvexa_core.so");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->OriginalFileName, "libvexa_core.so");
    EXPECT_EQ(core->FileDescription, "Vexa core runtime");
}

TEST_F(FilesTest, NoVersionNoteGivesNull) {
    EXPECT_EQ(OSFileVersionInfo("/proc/self/exe"), nullptr); // an ELF file without the note
    EXPECT_EQ(OSFileVersionInfo(root_ + "none"), nullptr);
    EXPECT_EQ(OSFileVersionInfo(Put("text", "not an ELF file")), nullptr);
    // A folder can be opened by name but is no binary; the answer is null here too.
    EXPECT_EQ(OSFileVersionInfo(root_), nullptr);
    // Damaged binaries are refused, never read past their end.
    const std::string host =
        rtl::ReadFileBytes(std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/Vexa");
    // Half of the file keeps a valid ELF header whose offsets may point past the new end.
    EXPECT_EQ(OSFileVersionInfo(Put("truncated", host.substr(0, host.size() / 2))), nullptr);
    std::string badOffset = host;
    // Sets the eight bytes of the section table's offset to the largest value, far beyond the
    // file. Adding a table size to it would overflow, so a plain sum is no sufficient bounds
    // check.
    std::fill_n(badOffset.begin() + 0x28, 8, '\xFF'); // e_shoff
    EXPECT_EQ(OSFileVersionInfo(Put("offset", badOffset)), nullptr);
    std::string badCount = host;
    // Claims 65535 sections, so the table would run past the end although its offset is right.
    std::fill_n(badCount.begin() + 0x3C, 2, '\xFF'); // e_shnum
    EXPECT_EQ(OSFileVersionInfo(Put("count", badCount)), nullptr);
}

TEST_F(FilesTest, DirectoryZipsNestAndOpenWithUnzip) {
    Put("d/a/b/f.txt", "inner text");
    Put("d/a/top.txt", "top text");
    // The archive is named after the folder and placed beside it: d/a/ gives d/a.zip.
    EXPECT_EQ(OSZipDir(root_ + "d/a/", "*.*"), root_ + "d/a.zip");
    EXPECT_TRUE(Exists("d/a/b.zip")); // the sub-zip stays beside its folder

    // The standard tool has to open the archive with the default password, so the format is
    // checked by a program that shares no code with the writer.
    ASSERT_TRUE(Run("mkdir u && cd u && unzip -P 947205 ../d/a.zip"));
    // Folder b is not an entry of its own; it appears only as b.zip, which holds its files.
    EXPECT_EQ(Sorted(FindFileList(root_ + "u/", "*", false)),
              (Names{".", "..", "b.zip", "top.txt"}));
    EXPECT_EQ(Read("u/top.txt"), "top text");
    ASSERT_TRUE(Run("cd u && unzip -P 947205 b.zip"));
    EXPECT_EQ(Read("u/f.txt"), "inner text");
    // The entries really are protected.
    EXPECT_FALSE(Run("mkdir w && cd w && unzip -P wrong ../d/a.zip"));
    // A missing folder gives an empty path instead of an archive.
    EXPECT_EQ(OSZipDir(root_ + "none/", "*.*"), "");
}

TEST_F(FilesTest, ZipMasksChooseTheFiles) {
    Put("m/a.xml");
    Put("m/b.txt");
    Put("m/c.dat");
    // Masks are separated by semicolons, and the blank after the separator is ignored. The file
    // b.txt fits neither mask.
    OSZipDir(root_ + "m/", "*.xml; *.dat");
    zip::TZipReader reader(root_ + "m.zip", GetDirZipPassword());
    Names names;
    for (int i = 0; i < reader.Count(); ++i)
        names.push_back(reader.Name(i));
    EXPECT_EQ(names, (Names{"a.xml", "c.dat"}));
}

TEST_F(FilesTest, UnzipsRecursivelyOrOneLevel) {
    Put("d/a/b/f.txt", "inner");
    const std::string zip = OSZipDir(root_ + "d/a/", "*.*");
    // Copied first because the recursive call below deletes the archive it unpacks.
    fs::copy_file(zip, root_ + "copy.zip");

    // The target gets a folder named after the archive, so a.zip lands in r/a, and b.zip inside it
    // becomes r/a/b. On success both archives are removed.
    OSUnZipDir(zip, root_ + "r/", true);
    EXPECT_EQ(Read("r/a/b/f.txt"), "inner");
    EXPECT_FALSE(Exists("d/a.zip"));
    EXPECT_FALSE(Exists("r/a/b.zip"));

    // One level only: the inner b.zip stays packed and the archive itself is kept.
    EXPECT_EQ(OSUnZipDir(root_ + "copy.zip", root_ + "one/", false), "");
    EXPECT_TRUE(Exists("one/copy/b.zip"));
    EXPECT_TRUE(Exists("copy.zip"));
    // A missing archive gives an empty text, not an exception.
    EXPECT_EQ(OSUnZipDir(root_ + "none.zip", root_ + "one/", true), "");
}

TEST_F(FilesTest, UnzipsWhatZipWritesWithThePassword) {
    Put("src/sub/报表.txt", "数据");
    Put("src/plain.txt", "plain");
    ASSERT_TRUE(Run("cd src && zip -q -r -P 947205 ../备份.zip ."));
    OSUnZipDir(root_ + "备份.zip", root_ + "out/", false);
    // Stored folders are dropped: every entry lands in the target under its bare name.
    EXPECT_EQ(Read("out/备份/报表.txt"), "数据");
    EXPECT_EQ(Read("out/备份/plain.txt"), "plain");
}

TEST_F(FilesTest, AWrongPasswordIsAnErrorAndWritesNothing) {
    Put("src/a.txt", "a");
    Put("src/b.txt", "b");
    ASSERT_TRUE(Run("cd src && zip -q -P other ../p.zip a.txt b.txt"));
    // The recursive form would delete the archive after success, so the check that p.zip still
    // exists shows that a failure keeps it.
    EXPECT_THROW(OSUnZipDir(root_ + "p.zip", root_ + "out/", true), zip::EZipError);
    EXPECT_TRUE(Exists("p.zip"));
    EXPECT_FALSE(Exists("out/p"));
}

TEST_F(FilesTest, EntriesLeavingTheTargetAreRefused) {
    // The names climb out directly or from the middle, are absolute, or carry a drive with and
    // without a slash. The last one passes two levels of escaping: Python receives two backslashes
    // in its source and stores a single one.
    for (const char* name : {"../evil.txt", "/abs.txt", "C:/drive.txt", "c:evil.txt",
                             "a/../../evil.txt", "..\\\\evil.txt"}) {
        SCOPED_TRACE(name);
        // Clears the target of the previous round, so that a folder found afterwards can come only
        // from this name.
        fs::remove_all(root_ + "out");
        const std::string script = "import zipfile\n"
                                   "with zipfile.ZipFile('bad.zip', 'w') as z:\n"
                                   "    z.writestr('good.txt', 'good')\n"
                                   "    i = zipfile.ZipInfo('x')\n"
                                   "    i.filename = '" +
                                   std::string(name) +
                                   "'\n"
                                   "    z.writestr(i, 'evil')\n";
        Put("make.py", script);
        ASSERT_TRUE(Run("/usr/bin/python3 make.py"));
        // The archive also holds the harmless good.txt, written before the bad entry. Since out
        // must not exist afterwards, one bad name has to stop the whole extraction before anything
        // is written.
        EXPECT_THROW(OSUnZipDir(root_ + "bad.zip", root_ + "out/", true), zip::EZipError);
        EXPECT_THROW(UnZipfile(root_ + "bad.zip", root_ + "out/"), zip::EZipError);
        EXPECT_FALSE(Exists("out"));
        EXPECT_FALSE(Exists("evil.txt"));
        EXPECT_TRUE(Exists("bad.zip"));
    }
}

TEST_F(FilesTest, UnZipfileFlattensAnUnprotectedArchive) {
    Put("src/x/y/deep.txt", "deep");
    Put("src/top.txt", "top");
    ASSERT_TRUE(Run("cd src && zip -q -r ../plain.zip ."));
    // Stored folders are dropped here too: x/y/deep.txt lands as flat/deep.txt.
    EXPECT_TRUE(UnZipfile(root_ + "plain.zip", root_ + "flat"));
    EXPECT_EQ(Read("flat/deep.txt"), "deep");
    EXPECT_EQ(Read("flat/top.txt"), "top");
    // Unlike OSUnZipDir, this form raises when the archive is missing.
    EXPECT_THROW(UnZipfile(root_ + "none.zip", root_ + "flat"), zip::EZipError);
    EXPECT_THROW(UnZipfile(Put("notzip.zip", "garbage"), root_ + "flat"), zip::EZipError);
}

TEST_F(FilesTest, ExtractionReplacesALinkInsteadOfWritingThroughIt) {
    Put("outside.txt", "keep");
    Put("src/a.txt", "new");
    ASSERT_TRUE(Run("cd src && zip -q ../l.zip a.txt"));
    fs::create_directories(root_ + "out");
    // Places a link under the very name the entry will get. Opening that path for writing would
    // overwrite outside.txt.
    fs::create_symlink(root_ + "outside.txt", root_ + "out/a.txt");
    UnZipfile(root_ + "l.zip", root_ + "out");
    EXPECT_EQ(Read("outside.txt"), "keep");
    EXPECT_EQ(Read("out/a.txt"), "new");
}

TEST_F(FilesTest, TheDirectoryZipPasswordIsASetting) {
    EXPECT_EQ(DefaultDirZipPassword, "947205");
    EXPECT_EQ(GetDirZipPassword(), "947205");
    // The password is shared by the whole process, so it is put back right after zipping. The
    // check at the end still needs "other", which shows that the archive took the password valid
    // when it was written.
    SetDirZipPassword("other");
    Put("p/a.txt", "a");
    OSZipDir(root_ + "p/", "*.*");
    SetDirZipPassword(DefaultDirZipPassword);
    EXPECT_TRUE(Run("mkdir o && cd o && unzip -P other ../p.zip"));
}

namespace {

// One entry of an archive built for a test: its name, bytes and, when set, its Unix mode.
struct Entry {
    std::string name, bytes;
    // 0 leaves the attributes of the entry as libzip sets them.
    unsigned mode = 0;
};

// An archive at path, protected with the directory zip password, from its entries.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const Entry& entry : entries) {
        // The final 0 leaves the memory with the caller. libzip reads the bytes only in zip_close,
        // so the entries must stay alive and unchanged until then.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
        ASSERT_GE(index, 0) << entry.name;
        // The traditional zip encryption, which the directory zips are opened with.
        zip_file_set_encryption(archive, index, ZIP_EM_TRAD_PKWARE, GetDirZipPassword().c_str());
        if (entry.mode)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, entry.mode << 16);
    }
    // The archive is written at this point, so errors in reading, encrypting or storing the
    // entries surface here.
    ASSERT_EQ(zip_close(archive), 0);
}

// Such bytes hardly compress, so archives made of them reach the size limits without reaching the
// ratio limit. The fixed seed gives the same bytes in each run.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace

// Hostile archives: each ends with a clear error and the target folder as it was, or with a
// bounded result.
TEST_F(FilesTest, HostileArchivesEndInAClearErrorOrABoundedResult) {
    const std::string tiny = root_ + "inner.zip";
    WriteArchive(tiny, {{"deep.txt", "x"}});
    // archives nested ten deep
    std::string nested = rtl::ReadFileBytes(tiny);
    // Each round packs the previous archive as n.zip. With the innermost archive, these ten and
    // the t.zip built later, deep.txt lies inside twelve archives.
    for (int level = 0; level < 10; ++level) {
        WriteArchive(root_ + "level.zip", {{"n.zip", nested}});
        nested = rtl::ReadFileBytes(root_ + "level.zip");
    }
    // Two seeds give two different contents of 60000 bytes.
    const std::string big1 = RandomBytes(60000, 1), big2 = RandomBytes(60000, 2);
    WriteArchive(root_ + "i1.zip", {{"a.bin", big1}});
    WriteArchive(root_ + "i2.zip", {{"b.bin", big2}});
    std::vector<Entry> many;
    for (int i = 0; i < 120; ++i)
        many.push_back({"e" + std::to_string(i), "1"});
    // Inner archives whose entries each stay below the ratio's floor, beyond it together.
    WriteArchive(root_ + "zeros.zip", {{"z.bin", std::string(900 << 10, '\0')}});
    // Eight archives of 900 KiB of zeros unpack to 7200 KiB from very little data.
    std::vector<Entry> zeros;
    for (int i = 0; i < 8; ++i)
        zeros.push_back(
            {"z" + std::to_string(i) + ".zip", rtl::ReadFileBytes(root_ + "zeros.zip")});

    struct Case {
        // Shown in the trace of a failing case.
        const char* name;
        std::vector<Entry> entries;
        std::function<void(zip::TExtractLimits&)> limits; // none: the defaults
        const char* error;                                // nullptr: extracted
        Names written;                                    // then the target holds these
    };
    // For example, three entries of 40000 bytes pass the limit of 100000. In the case with i1.zip
    // and i2.zip the contents are only 120000 bytes, below the limit of 200000. The inner archives
    // add roughly another 120000, so the limit is passed only when a single count runs over the
    // archives and what they hold.
    const Case cases[] = {
        {"a ratio bomb", {{"zeros", std::string(8 << 20, '\0')}}, nullptr, "compressed beyond"},
        {"more bytes than allowed",
         {{"a", RandomBytes(40000, 3)}, {"b", RandomBytes(40000, 4)}, {"c", RandomBytes(40000, 5)}},
         [](zip::TExtractLimits& l) { l.MaxTotalBytes = 100000; },
         "unpacks to"},
        {"more entries than allowed", many,
         [](zip::TExtractLimits& l) { l.MaxArchiveEntries = 100; }, "entries"},
        {"archives nested too deep", {{"n.zip", nested}}, nullptr, "nested"},
        {"small entries of inner archives beyond the ratio together", zeros, nullptr, "times the"},
        {"inner archives too big together",
         {{"i1.zip", rtl::ReadFileBytes(root_ + "i1.zip")},
          {"i2.zip", rtl::ReadFileBytes(root_ + "i2.zip")}},
         [](zip::TExtractLimits& l) { l.MaxTotalBytes = 200000; },
         "more than the"},
        {"two entries with one bare name",
         {{"x/a.txt", "1"}, {"y/a.txt", "2"}},
         nullptr,
         "two entries"},
        {"a symbolic link",
         {{"link", "/etc/passwd", S_IFLNK | 0777}, {"f.txt", "f"}},
         nullptr,
         nullptr,
         {"f.txt", "keep.txt"}},
        {"nesting within the limits",
         {{"n.zip", rtl::ReadFileBytes(tiny)}},
         nullptr,
         nullptr,
         {"keep.txt", "n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ + "out");
        // t.zip unpacks into out/t, so this file already lies in the target and shows whether a
        // failure disturbs it.
        Put("out/t/keep.txt", "kept");
        WriteArchive(root_ + "t.zip", c.entries);
        // Limits and budget are new for each case; otherwise the amounts used up by one case would
        // count against the next.
        zip::TExtractLimits limits;
        if (c.limits)
            c.limits(limits);
        zip::TExtractBudget budget(limits);
        if (c.error) {
            try {
                OSUnZipDir(root_ + "t.zip", root_ + "out/", true, budget);
                ADD_FAILURE() << "extracted";
            } catch (const zip::EZipError& error) {
                // Only a fragment of the message is compared, enough to tell which limit or rule
                // stopped the extraction.
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
                    << error.what();
            }
            // Nothing but t may be in out/, which would also reveal a leftover working folder.
            EXPECT_EQ(Sorted(FindFileList(root_ + "out/", "*", false)), (Names{".", "..", "t"}));
            EXPECT_EQ(Sorted(FindFileList(root_ + "out/t/", "*", false)),
                      (Names{".", "..", "keep.txt"}));
            EXPECT_EQ(Read("out/t/keep.txt"), "kept");
            // A refused archive is not deleted, although the recursive form removes it after
            // success.
            EXPECT_TRUE(Exists("t.zip"));
            continue;
        }
        OSUnZipDir(root_ + "t.zip", root_ + "out/", true, budget);
        Names expected = c.written;
        // The listing contains "." and "..", which sort before the names used here. The names in
        // written must already be in sorted order.
        expected.insert(expected.begin(), {".", ".."});
        EXPECT_EQ(Sorted(FindFileList(root_ + "out/t/", "*", false)), expected);
        // The link entry is left out without an error while the other file of that archive is
        // extracted.
        EXPECT_FALSE(fs::is_symlink(root_ + "out/t/link"));
    }
    // Reads what the last case left in out/, so "nesting within the limits" has to stay at the end
    // of the table.
    EXPECT_EQ(Read("out/t/n/deep.txt"), "x");
}
