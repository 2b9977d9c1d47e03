// The directory archive: its exact bytes, round trips at the piece-size edges, the reader's
// result codes for bad files, hostile entries and links, the writer's refusals, and the
// independent python3 zlib writer and reader as the peer in both directions.
#include "workspace/tests/ArchiveTestTools.h"
#include "workspace/tests/WorkspaceTestTools.h"
#include "workspace/unitFormDataBackupAndRestore.h"

#include "core/utils/unitVexaException.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;
using namespace vexa;
using namespace vexa::worktest;

namespace {

const std::string kPeer = "/usr/bin/python3 " VEXA_TESTSUPPORT_DIR "/zsf_archive.py";

TEST(DirectoryArchive, EmptyFolderIsHeaderOnly) {
    TempFolder temp;
    fs::create_directories(temp.Path() / "src");
    EXPECT_EQ(DirectoryCompression(temp / "src", temp / "a.zip"), 0);
    // The length 9 is passed because the text holds zero bytes: five bytes of magic and version,
    // then a list length of zero in four bytes, and no list or stream.
    EXPECT_EQ(ReadFile(temp / "a.zip"), std::string("\x03zsf\x01\0\0\0\0", 9));
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), 0);
    // is_empty raises for a missing path, so this also shows that the target folder is made when
    // there is nothing to put in it.
    EXPECT_TRUE(fs::is_empty(temp / "out"));
}

TEST(DirectoryArchive, MissingSourceWritesNothing) {
    TempFolder temp;
    // The result counts files, so a missing folder answers 0 as an empty one does; only the absent
    // archive tells the two apart.
    EXPECT_EQ(DirectoryCompression(temp / "none", temp / "a.zip"), 0);
    EXPECT_FALSE(fs::exists(temp / "a.zip"));
}

TEST(DirectoryArchive, ListAndStreamsAsLaidOut) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "12" / "表.vfd", "abc");
    // The slash at the end of the source must not change the stored paths, which are relative to
    // it.
    ASSERT_EQ(DirectoryCompression(temp / "src/", temp / "a.zip"), 1);
    const std::string archive = ReadFile(temp / "a.zip");
    const std::string stream = ZlibLevel9("abc");
    // The list gives the size of the compressed stream, not of the file: the three bytes "abc"
    // take 11, so the line ends in "|11". Steps are joined with "\" and the name is in GBK.
    const std::string list =
        rtl::Utf8ToGbk("12\\表.vfd") + "|" + std::to_string(stream.size()) + "\r\n";
    EXPECT_EQ(archive, ArchiveBytes(list, stream));
}

// Round trips of the sizes around the piece size, an empty file, an empty folder and names in
// Chinese.
TEST(DirectoryArchive, RoundTripsTree) {
    TempFolder temp;
    // One file fills a piece exactly and the next spills one byte into a second piece, the two
    // places where a loop over pieces can lose or repeat data; the large one takes many pieces.
    const std::map<std::string, std::string> files = {
        {"empty.txt", ""},
        {"four.bin", "\x01\x02\x03\x04"},
        {"a/piece.bin", PatternBytes(16534)},
        {"a/piece+1.bin", PatternBytes(16535)},
        {"a/b/c/large.bin", PatternBytes(200000)},
        {"纳税人/申报表_2018.vfd", "内容"},
    };
    for (const auto& [path, content] : files)
        WriteFile(temp.Path() / "src" / path, content);
    fs::create_directories(temp.Path() / "src" / "emptydir");

    // Both directions count the six files; the empty folder has no line in the list, so it is
    // neither counted nor made again.
    EXPECT_EQ(DirectoryCompression(temp / "src", temp / "a.zip"), 6);
    EXPECT_EQ(DirectoryDecompression(temp / "out/", temp / "a.zip"), 6);
    EXPECT_EQ(TreeOf(temp.Path() / "out"), files);
    EXPECT_FALSE(fs::exists(temp.Path() / "out" / "emptydir"));
    // A zero-byte file still has a whole zlib stream.
    EXPECT_NE(ReadFile(temp / "a.zip").find("empty.txt|8\r\n"), std::string::npos);
}

TEST(DirectoryArchive, UnpackReplacesExistingFiles) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "x.txt", "new");
    // The old content is the longer one, so writing over it without cutting the file would leave
    // its tail after "new".
    WriteFile(temp.Path() / "out" / "x.txt", "old content that is longer");
    DirectoryCompression(temp / "src", temp / "a.zip");
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), 1);
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "x.txt"), "new");
}

// The reader's answers to files that are not archives or are damaged; none writes a file.
TEST(DirectoryArchive, ReaderResultCodes) {
    const std::string good = ZlibLevel9("data");
    const std::string goodList = "x.txt|" + std::to_string(good.size()) + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        // The checks go in order: a file too short for magic and version (four bytes, or none)
        // gives 0, then the version is judged before the magic, so "PK" with 0x14 as its fifth
        // byte gives -2 and not -1. What is wrong after these five bytes is ArchiveDamaged.
        int result;
    } cases[] = {
        {"four bytes", std::string("\x03zsf", 4), 0},
        {"empty", "", 0},
        {"other magic", std::string("\x03zip\x01\0\0\0\0", 9), -1},
        {"other magic length", std::string("\x04zsf\x01\0\0\0\0", 9), -1},
        {"version 2", std::string("\x03zsf\x02\0\0\0\0", 9), -2},
        {"magic and version wrong", std::string("PK\x03\x04\x14\0\0\0\0", 9), -2},
        {"header cut", std::string("\x03zsf\x01\0\0", 7), ArchiveDamaged},
        {"list longer than file", ArchiveBytes(goodList, good).substr(0, 20), ArchiveDamaged},
        {"line without bar", ArchiveBytes("x.txt 12\r\n", good), ArchiveDamaged},
        {"line without CR LF", ArchiveBytes("x.txt|" + std::to_string(good.size()), good),
         ArchiveDamaged},
        {"size zero", ArchiveBytes("x.txt|0\r\n", ""), ArchiveDamaged},
        {"size negative", ArchiveBytes("x.txt|-5\r\n", good), ArchiveDamaged},
        {"size not a number", ArchiveBytes("x.txt|1a\r\n", good), ArchiveDamaged},
        {"size past the end", ArchiveBytes("x.txt|999\r\n", good), ArchiveDamaged},
        {"stream truncated",
         ArchiveBytes("x.txt|" + std::to_string(good.size()) + "\r\n",
                      good.substr(0, good.size() - 3) + "\0\0\0"),
         ArchiveDamaged},
        {"stream not zlib", ArchiveBytes("x.txt|12\r\n", "not a stream"), ArchiveDamaged},
        {"bytes after the stream",
         ArchiveBytes("x.txt|" + std::to_string(good.size() + 2) + "\r\n", good + "zz"),
         ArchiveDamaged},
        {"list not GBK", ArchiveBytes("\x81\x20.txt|" + std::to_string(good.size()) + "\r\n", good),
         ArchiveDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        WriteFile(temp.Path() / "a.zip", c.bytes);
        EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), c.result);
        // TreeOf gives an empty tree for a missing folder, so this holds whether or not the reader
        // made the target.
        EXPECT_TRUE(TreeOf(temp.Path() / "out").empty());
    }
    TempFolder temp;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "missing.zip"), 0);
}

// The list is decoded before it is split: GBK characters whose trail byte is "|" (0x7C) or
// "\" (0x5C) stay whole.
TEST(DirectoryArchive, GbkTrailBytesAreNoSeparators) {
    TempFolder temp;
    const std::string name = "亅乗.txt"; // GBK 81 7C and 81 5C
    // Guards the premise: if the conversion gave other bytes, the test would pass without touching
    // the case. Cutting the raw bytes at the first 0x7C would leave a lone 0x81 as the name.
    ASSERT_EQ(rtl::Utf8ToGbk(name).substr(0, 4), "\x81\x7c\x81\x5c");
    WriteFile(temp.Path() / "src" / name, "x");
    ASSERT_EQ(DirectoryCompression(temp / "src", temp / "a.zip"), 1);
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), 1);
    EXPECT_EQ(ReadFile(temp.Path() / "out" / name), "x");
}

// Entries that would leave the target are skipped, their bytes read past; the others land.
TEST(DirectoryArchive, EntriesNeverLeaveTheTarget) {
    const std::string s = ZlibLevel9("evil"), ok = ZlibLevel9("fine");
    const std::string n = std::to_string(s.size());
    // Both separators, steps up at the start and after a folder, absolute paths and drive letters.
    // "a\..\..\x.txt" goes down one and then up two, so a check of leading ".." alone would miss
    // it.
    for (const std::string& hostile : std::initializer_list<std::string>{
             "..\\x.txt", "../x.txt", "a\\..\\..\\x.txt", "a/../../x.txt", "/tmp/x.txt", "\\x.txt",
             "C:\\x.txt", "c:x.txt", ".\\..\\x.txt"}) {
        SCOPED_TRACE(hostile);
        TempFolder temp;
        // The hostile entry comes first: the second stream is found only if the first one's bytes
        // are passed over by their listed size.
        WriteFile(temp.Path() / "a.zip", ArchiveBytes(hostile + "|" + n + "\r\nin\\ok.txt|" +
                                                          std::to_string(ok.size()) + "\r\n",
                                                      s + ok));
        // The skipped entry is counted too, so the result is 2 for one file written. The target
        // lies a level down, in t, so a single step up would land inside the tree compared next.
        EXPECT_EQ(DirectoryDecompression(temp / "t/out", temp / "a.zip"), 2);
        EXPECT_EQ(TreeOf(temp.Path()),
                  (std::map<std::string, std::string>{{"a.zip", ReadFile(temp / "a.zip")},
                                                      {"t/out/in/ok.txt", "fine"}}));
    }
}

// A link already in the target never redirects a write: a link in the final name's place is
// replaced, not written through; a link as a folder on the way is a path that cannot be made.
TEST(DirectoryArchive, LinksInTheTargetAreNotFollowed) {
    TempFolder temp;
    fs::create_directories(temp.Path() / "elsewhere");
    WriteFile(temp.Path() / "elsewhere" / "victim.txt", "keep");
    fs::create_directories(temp.Path() / "out");
    fs::create_directory_symlink(temp.Path() / "elsewhere", temp.Path() / "out" / "sub");
    fs::create_symlink(temp.Path() / "elsewhere" / "victim.txt", temp.Path() / "out" / "f.txt");
    const std::string a = ZlibLevel9("through dir"), b = ZlibLevel9("through file");
    const std::string throughFile = "f.txt|" + std::to_string(b.size()) + "\r\n";
    WriteFile(temp.Path() / "a.zip", ArchiveBytes(throughFile, b));
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), 1);
    EXPECT_EQ(ReadFile(temp.Path() / "elsewhere" / "victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(temp.Path() / "out" / "f.txt"));
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "f.txt"), "through file");

    // The good entry stands before the one through sub, and the streams follow in the list's
    // order, b then a. That f.txt keeps "before" shows that the paths are settled before the first
    // write.
    WriteFile(
        temp.Path() / "a.zip",
        ArchiveBytes(throughFile + "sub\\victim.txt|" + std::to_string(a.size()) + "\r\n", b + a));
    // f.txt is a regular file by now; done before the first unpack, this write would have gone
    // through the link into victim.txt.
    WriteFile(temp.Path() / "out" / "f.txt", "before");
    EXPECT_THROW(DirectoryDecompression(temp / "out", temp / "a.zip"), rtl::EInOutError);
    EXPECT_EQ(ReadFile(temp.Path() / "elsewhere" / "victim.txt"), "keep");
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "f.txt"), "before");
}

// A path that cannot be made (a step that is a file, in the target or in the archive itself,
// or a file whose place a folder holds) raises before anything is written, so the target stays
// as it was.
TEST(DirectoryArchive, PathThatCannotBeMadeChangesNothing) {
    const std::string s = ZlibLevel9("x");
    const std::string n = "|" + std::to_string(s.size()) + "\r\n";
    struct Case {
        std::vector<std::string> entries;
        std::map<std::string, std::string> files; // in the target before
        std::string folder;                       // an empty folder in the target before
    };
    // a.txt could be written in each case and comes first, so it would be left behind if writing
    // began before the paths were checked. The clashes are a file and a folder of one name in the
    // archive, in either order, a file in the target where a folder is needed, directly and one
    // level down, and a folder where a file belongs.
    const Case cases[] = {
        {{"a.txt", "clash", "clash\\inner.txt"}, {}, ""},
        {{"a.txt", "clash\\inner.txt", "clash"}, {}, ""},
        {{"a.txt", "12\\form.vfd"}, {{"12", "kept"}}, ""},
        {{"a.txt", "x\\12\\form.vfd"}, {{"x/12", "kept"}}, ""},
        {{"a.txt", "d"}, {}, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.back());
        TempFolder temp;
        std::string list, streams;
        for (const std::string& entry : c.entries) {
            list += entry + n;
            streams += s;
        }
        WriteFile(temp.Path() / "a.zip", ArchiveBytes(list, streams));
        fs::create_directories(temp.Path() / "out");
        for (const auto& [path, bytes] : c.files) {
            fs::create_directories((temp.Path() / "out" / path).parent_path());
            WriteFile(temp.Path() / "out" / path, bytes);
        }
        if (!c.folder.empty())
            fs::create_directories(temp.Path() / "out" / c.folder);
        EXPECT_THROW(DirectoryDecompression(temp / "out", temp / "a.zip"), rtl::EInOutError);
        // TreeOf lists regular files, so the empty folder d of the last case is not expected here;
        // a stray a.txt would show.
        std::map<std::string, std::string> expected;
        for (const auto& [path, bytes] : c.files)
            expected[path] = bytes;
        EXPECT_EQ(TreeOf(temp.Path() / "out"), expected);
    }
}

// An entry that inflates beyond the limit is refused without leaving a file behind.
TEST(DirectoryArchive, InflationIsBounded) {
    TempFolder temp;
    // 4 MB of zeros shrink to about 4 KB, near the 1032:1 that deflate can reach at best.
    const std::string bomb = ZlibLevel9(std::string(4 << 20, '\0'));
    WriteFile(temp.Path() / "a.zip",
              ArchiveBytes("bomb.bin|" + std::to_string(bomb.size()) + "\r\n", bomb));
    TArchiveLimits limits;
    limits.MaxEntryBytes = 1 << 20;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip", limits), ArchiveDamaged);
    EXPECT_TRUE(fs::is_empty(temp.Path() / "out"));
    limits = {};
    limits.MaxArchiveBytes = 1 << 20;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip", limits), ArchiveDamaged);
    limits = {};
    limits.MaxListBytes = 4;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip", limits), ArchiveDamaged);
    // The defaults refuse it as well, by the ratio: raising MaxRatio alone to 2000, more than
    // deflate can reach, lets the whole 4 MB through.
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), ArchiveDamaged);
    limits = {};
    limits.MaxRatio = 2000;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip", limits), 1);
    EXPECT_EQ(fs::file_size(temp.Path() / "out" / "bomb.bin"), 4u << 20);
}

// The compression ratio holds over everything an archive writes, not entry by entry: many
// small entries that each stay below the floor are refused together.
TEST(DirectoryArchive, RatioCountsAllEntries) {
    TempFolder temp;
    // Eight pieces of 512 KB write 4 MB together, each at a ratio near 1000:1.
    const std::string piece = ZlibLevel9(std::string(512 << 10, '\0'));
    std::string list, streams;
    for (int i = 0; i < 8; ++i) {
        list += "f" + std::to_string(i) + ".bin|" + std::to_string(piece.size()) + "\r\n";
        streams += piece;
    }
    WriteFile(temp.Path() / "a.zip", ArchiveBytes(list, streams));
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), ArchiveDamaged);
    TArchiveLimits limits;
    // The floor is now the whole output, 8 x 512 KB = 4 MB; the ratio applies only beyond it, so
    // the archive passes with MaxRatio unchanged.
    limits.RatioFloor = 4 << 20;
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip", limits), 8);
}

// A damaged stream after good ones: the good entries stay, the damaged one leaves no file
// under its real name and no temporary file.
TEST(DirectoryArchive, DamagedStreamLeavesNoPartialFile) {
    TempFolder temp;
    const std::string good = ZlibLevel9("good"), bad = ZlibLevel9(PatternBytes(50000));
    // Half a stream starts well, so bytes are already inflated when the break shows. The list
    // carries the cut length, so the size check passes and only the inflating finds the damage.
    std::string cut = bad.substr(0, bad.size() / 2);
    WriteFile(temp.Path() / "a.zip",
              ArchiveBytes("1.txt|" + std::to_string(good.size()) + "\r\n2.txt|" +
                               std::to_string(cut.size()) + "\r\n",
                           good + cut));
    // Unlike a path that cannot be made, which stops the run before the first write, stream damage
    // is found entry by entry, so 1.txt is already in place.
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "a.zip"), ArchiveDamaged);
    EXPECT_EQ(TreeOf(temp.Path() / "out"), (std::map<std::string, std::string>{{"1.txt", "good"}}));
}

// What the writer leaves out: links to files and folders, and the archive itself when it is
// written into the folder being packed (also an earlier archive there).
TEST(DirectoryArchive, PackSkipsLinksAndItself) {
    TempFolder temp;
    WriteFile(temp.Path() / "outside" / "secret.txt", "secret");
    WriteFile(temp.Path() / "src" / "real.txt", "real");
    fs::create_symlink(temp.Path() / "outside" / "secret.txt", temp.Path() / "src" / "link.txt");
    fs::create_directory_symlink(temp.Path() / "outside", temp.Path() / "src" / "linkdir");
    // This stands where the new archive goes: packed along, it would make the count 2 and put
    // stale bytes into the backup.
    WriteFile(temp.Path() / "src" / "backup.zip", "an earlier archive");
    EXPECT_EQ(DirectoryCompression(temp / "src", temp / "src/backup.zip"), 1);
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "src/backup.zip"), 1);
    EXPECT_EQ(TreeOf(temp.Path() / "out"),
              (std::map<std::string, std::string>{{"real.txt", "real"}}));
}

// Names the list cannot carry refuse the pack with a clear error; the previous archive stays
// and no temporary file is left.
TEST(DirectoryArchive, UnlistableNamesKeepThePreviousArchive) {
    // "|" and "\" are separators in the list and CR or LF would break its line; the emoji has no
    // GBK code, and 0xFF is not valid UTF-8.
    for (const std::string& name :
         std::initializer_list<std::string>{"a|b.txt", "a\\b.txt", "line\nbreak.txt", "cr\r.txt",
                                            "emoji😀.txt", std::string("bad\xff.txt")}) {
        SCOPED_TRACE(name);
        TempFolder temp;
        WriteFile(temp.Path() / "src" / "fine.txt", "x");
        WriteFile(temp.Path() / "src" / "d" / name, "y");
        WriteFile(temp.Path() / "a.zip", "previous");
        EXPECT_THROW(DirectoryCompression(temp / "src", temp / "a.zip"), TVexaException);
        EXPECT_EQ(ReadFile(temp / "a.zip"), "previous");
        // The two entries are src and a.zip; a temporary file left beside the archive would be a
        // third.
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 2);
    }
}

TEST(DirectoryArchive, UnreadableFileKeepsThePreviousArchive) {
    // Permission bits do not stop root, so the file would be read and no exception raised.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "locked.txt", "x");
    fs::permissions(temp.Path() / "src" / "locked.txt", fs::perms::none);
    WriteFile(temp.Path() / "a.zip", "previous");
    EXPECT_THROW(DirectoryCompression(temp / "src", temp / "a.zip"), rtl::EInOutError);
    EXPECT_EQ(ReadFile(temp / "a.zip"), "previous");
}

TEST(DirectoryArchive, PeerReadsOurArchive) {
    TempFolder temp;
    const std::map<std::string, std::string> files = {
        {"1/TAX_QYSDSND_20180101_20181231_101500.vfd", PatternBytes(40000)},
        {"1/initData.xml", "<root/>"},
        {"Account.xml", ""},
        {"报表/数据.xml", "数据"},
    };
    for (const auto& [path, content] : files)
        WriteFile(temp.Path() / "src" / path, content);
    ASSERT_EQ(DirectoryCompression(temp / "src", temp / "a.zip"), 4);
    auto [code, output] =
        RunCommand(kPeer + " unpack " + Quoted(temp / "a.zip") + " " + Quoted(temp / "peer"));
    ASSERT_EQ(code, 0);
    EXPECT_EQ(output, "4\n");
    EXPECT_EQ(TreeOf(temp.Path() / "peer"), files);
}

TEST(DirectoryArchive, WeReadThePeersArchive) {
    TempFolder temp;
    const std::map<std::string, std::string> files = {
        {"a/b/deep.bin", PatternBytes(70000)},
        {"empty", ""},
        {"中文目录/文件名.txt", "正文"},
    };
    for (const auto& [path, content] : files)
        WriteFile(temp.Path() / "src" / path, content);
    // Packing is checked by the exit status alone; the contents are compared after our reader has
    // unpacked them, since the peer's streams need not equal ours byte for byte.
    ASSERT_EQ(
        RunCommand(kPeer + " pack " + Quoted(temp / "src") + " " + Quoted(temp / "p.zip")).first,
        0);
    EXPECT_EQ(DirectoryDecompression(temp / "out", temp / "p.zip"), 3);
    EXPECT_EQ(TreeOf(temp.Path() / "out"), files);
}

TEST(DirectoryArchive, SingleFileRoutines) {
    TempFolder temp;
    std::string stream = "prefix";
    // The failed calls must not touch the stream: the check below expects nothing between "prefix"
    // and the compressed file.
    EXPECT_EQ(FileCompression(temp / "missing", &stream), -1);
    EXPECT_EQ(FileCompression(temp / "missing", nullptr), -1);
    WriteFile(temp.Path() / "f", PatternBytes(16535));
    const std::int64_t appended = FileCompression(temp / "f", &stream);
    EXPECT_EQ(stream, "prefix" + ZlibLevel9(PatternBytes(16535)));
    // The result is the compressed length appended, without the six bytes of "prefix"; unpacking
    // returns the inflated length instead, 16535.
    EXPECT_EQ(appended, static_cast<std::int64_t>(stream.size() - 6));

    std::string_view data(stream);
    data.remove_prefix(6);
    EXPECT_EQ(FileDecompression(temp / "x/y/g", nullptr), -1);
    EXPECT_EQ(FileDecompression(temp / "x/y/g", &data), 16535);
    EXPECT_EQ(ReadFile(temp / "x/y/g"), PatternBytes(16535));
    std::string_view cut = data.substr(0, 100);
    // The failed unpack of a broken stream must leave the whole file of the earlier call in place.
    EXPECT_THROW(FileDecompression(temp / "x/y/g", &cut), TVexaException);
    EXPECT_EQ(ReadFile(temp / "x/y/g"), PatternBytes(16535));
}

TEST(DirectoryArchive, StrLeftAndStrRight) {
    // The text is split at the first bar. Without a bar the left part is the whole text and the
    // right part is empty, so "x" and "x|" give the same pair: the parts alone do not show whether
    // a bar was there.
    struct Case {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {{"a|12", "a", "12"}, {"a|b|c", "a", "b|c"}, {"none", "none", ""},
                 {"|x", "", "x"},     {"x|", "x", ""},       {"", "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrLeft(c.text, "|"), c.left) << c.text;
        EXPECT_EQ(StrRight(c.text, "|"), c.right) << c.text;
    }
}

TEST(DirectoryArchive, DelDirectoryRemovesLinksNotTheirTargets) {
    TempFolder temp;
    WriteFile(temp.Path() / "keep" / "k.txt", "k");
    WriteFile(temp.Path() / "gone" / "a" / "b.txt", "b");
    // Following the link while deleting would take k.txt with it; the link itself has to go, or
    // gone could not be removed.
    fs::create_directory_symlink(temp.Path() / "keep", temp.Path() / "gone" / "link");
    EXPECT_TRUE(DelDirectory(temp / "gone/"));
    EXPECT_FALSE(fs::exists(temp.Path() / "gone"));
    EXPECT_EQ(ReadFile(temp.Path() / "keep" / "k.txt"), "k");
    // A folder that is not there counts as deleted.
    EXPECT_TRUE(DelDirectory(temp / "never-was"));
}

} // namespace
