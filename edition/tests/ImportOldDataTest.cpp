// The import from the previous product: the mapping of its rows onto the initial data (on a
// stand-in database), the checks before an import, the files it writes, and a database made
// by our JET writer read through libmdb exactly as mdbtools' own programs read it.
#include "edition/tests/RegionalFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/utils/unitVexaException.h"
#include "edition/common/unitAccountManagerKVN.h"
#include "edition/common/unitImportOldData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/JetWriter.h"
#include "testsupport/MessageBoxRecorder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace vexa;
using namespace vexa::testsupport;
namespace fs = std::filesystem;

namespace {

// The three tables of the previous product as a JET database or a stand-in.
std::vector<JetTable> OldTables() {
    // Tests reach into these rows by position, so the column order matters: index 1 is NSRMC and
    // index 13 is ZGSWJG, both overwritten in HostileNamesStayInTheFolder.
    JetTable qyxx{"JC_QYXX",
                  {{"NSRSBH", JetType::Text, 20},
                   {"NSRMC", JetType::Text, 100},
                   {"DZ", JetType::Text, 100},
                   {"YZBM", JetType::Text, 6},
                   {"SWDJRQ", JetType::DateTime},
                   {"CLRQ", JetType::DateTime},
                   {"FDDBR", JetType::Text, 20},
                   {"CWFZR", JetType::Text, 20},
                   {"BSY", JetType::Text, 20},
                   {"BSYDH", JetType::Text, 20},
                   {"EMAIL", JetType::Text, 50},
                   {"HYLX", JetType::Text, 10},
                   {"ZCLX", JetType::Text, 10},
                   {"ZGSWJG", JetType::Text, 20}},
                  {}};
    // Only the id, the name and the opening date differ between taxpayers. The address holds <, >
    // and & so that the saved XML has something to escape.
    const auto taxpayer = [](const std::string& id, const std::string& name, JetValue opened) {
        return std::vector<JetValue>{id,
                                     name,
                                     std::string("北京市海淀区<一号>&"),
                                     std::string("100080"),
                                     rtl::EncodeDate(2001, 5, 6),
                                     opened,
                                     std::string("张三"),
                                     std::string("李四"),
                                     std::string("王五"),
                                     std::string("010-12345678"),
                                     std::string("a@b.cn"),
                                     std::string("5110"),
                                     std::string("160"),
                                     std::string("21101080000")};
    };
    // The three rows cover different roads: the first has two years of settings and several loss
    // rows, the second opens at noon (the 0.5 is half a day) so that a time of day must be
    // written, and the third has neither settings nor losses. The third id has exactly 15
    // characters, the shortest length the checks accept.
    qyxx.Rows = {taxpayer("110101199001011234", "北京甲公司", rtl::EncodeDate(2002, 3, 4)),
                 taxpayer("110101199001019999", "乙公司", rtl::EncodeDate(2003, 1, 1) + 0.5),
                 taxpayer("440300000000007", "无设置公司", rtl::EncodeDate(2004, 2, 29))};
    // HDDE must stay at index 8, where NumbersBeyondAnIntegerAreUnreadable overwrites it.
    JetTable bbsz{"JC_BBSZ",
                  {{"NSRSBH", JetType::Text, 20},
                   {"ND", JetType::Long},
                   {"ZXKJZD", JetType::Long},
                   {"SYS", JetType::Text, 2},
                   {"ZSFS", JetType::Long},
                   {"YJFS", JetType::Long},
                   {"HDZSFS", JetType::Long},
                   {"HDSDL", JetType::Double},
                   {"HDDE", JetType::Double},
                   {"JWSDYNSKDKFF", JetType::Text, 4},
                   {"BZKCDZCZEJSFS", JetType::Long},
                   {"JDYJBL", JetType::Double}},
                  {}};
    // The first taxpayer's 2006 and 2007 rows differ in each setting, so taking the wrong year
    // shows up at once. Built keeps the last matching row, so the later year has to come last.
    // JetValue{} is a column without a value.
    bbsz.Rows = {{std::string("110101199001011234"), std::int32_t{2006}, std::int32_t{1},
                  std::string("1"), std::int32_t{1}, std::int32_t{1}, std::int32_t{1}, 0.1, 100.0,
                  std::string("1"), std::int32_t{1}, 0.0},
                 {std::string("110101199001011234"), std::int32_t{2007}, std::int32_t{2},
                  std::string("2"), std::int32_t{2}, JetValue{}, std::int32_t{3}, 2.5, 12345.6,
                  std::string("甲"), std::int32_t{2}, 3.5},
                 {std::string("110101199001019999"), std::int32_t{2007}, JetValue{},
                  std::string("0"), std::int32_t{1}, std::int32_t{1}, std::int32_t{4}, 0.0, 0.0,
                  std::string("2"), std::int32_t{1}, 0.0}};
    JetTable bbmx{"SB_BBMX",
                  {{"SBLSH", JetType::Text, 20},
                   {"NSRSBH", JetType::Text, 20},
                   {"C03", JetType::Text, 4},
                   {"C04", JetType::Text, 20},
                   {"C05", JetType::Text, 20},
                   {"C06", JetType::Text, 20},
                   {"C08", JetType::Text, 20},
                   {"C09", JetType::Text, 20},
                   {"C10", JetType::Text, 20},
                   {"C12", JetType::Text, 20}},
                  {}};
    // Each cell names its own year and column, for example "2003-C8", so a failed expectation
    // tells which source cell ended up in the element.
    const auto loss = [](const char* form, const char* id, const char* year) {
        std::vector<JetValue> row = {std::string(form), std::string(id), std::string(year)};
        // The numbers follow the column list above, which has no C07 and no C11. A column added
        // there needs its number here at the same place, since values are matched to columns by
        // position.
        for (const char* column : {"4", "5", "6", "8", "9", "10", "12"})
            row.push_back(std::string(year) + "-C" + column);
        return row;
    };
    // For the first taxpayer 2003 and 2005 should appear. 2002 and 2008 lie just outside the
    // accepted years, and the 2004 row belongs to another form, so none of these three may leave a
    // trace.
    bbmx.Rows = {loss("200799FB06", "110101199001011234", "2003"),
                 loss("200799FB06", "110101199001011234", "2005"),
                 loss("200799FB06", "110101199001011234", "2002"),
                 loss("200799FB06", "110101199001011234", "2008"),
                 loss("OTHERFORM", "110101199001011234", "2004"),
                 loss("200799FB06", "110101199001019999", "2007")};
    // The order is relied on: tests index tables[0] and tables[1], mdb-tables is expected to list
    // the same order, and the page numbers used by the damage test follow from it.
    return {qyxx, bbsz, bbmx};
}

// The JET tables as the libmdb reader would return them.
TOldTable AsOldTable(const JetTable& table) {
    TOldTable old;
    // Long and Double both become Number. The columns are filled before the rows because each
    // value takes its kind from the column at the same index.
    for (const JetColumn& column : table.Columns)
        old.Columns.emplace_back(column.Name, column.Type == JetType::Text ? TOldKind::Text
                                              : column.Type == JetType::DateTime
                                                  ? TOldKind::Date
                                                  : TOldKind::Number);
    for (const auto& values : table.Rows) {
        std::vector<TOldValue> row;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The value starts as null with the kind of its column, and a number or text then
            // replaces it. A JetValue{} matches none of the branches and so stays null.
            TOldValue value{old.Columns[i].second, true, 0, {}};
            if (const auto* n = std::get_if<std::int32_t>(&values[i]))
                value = {value.Kind, false, static_cast<double>(*n), {}};
            else if (const auto* d = std::get_if<double>(&values[i]))
                value = {value.Kind, false, *d, {}};
            else if (const auto* t = std::get_if<std::string>(&values[i]))
                value = {value.Kind, false, 0, *t};
            row.push_back(value);
        }
        old.Rows.push_back(row);
    }
    return old;
}

// Serves the tables straight from memory, so the mapping can be tested with neither a file nor
// libmdb.
class FakeDatabase : public TOldProductDatabase {
public:
    TOldTable ReadTable(const std::string& Name) override {
        for (const JetTable& table : OldTables())
            if (table.Name == Name)
                return AsOldTable(table);
        // An unknown table throws the same exception type that the libmdb reader is expected to
        // throw for NO_SUCH_TABLE.
        throw TVexaException("no table " + Name);
    }
};

// The text of every element below body/TAX as "group/element=text" lines.
std::string Flatten(const TXmlDNode& node, const std::string& path = "") {
    // Walks depth first, so the lines keep document order, which the order checks depend on. The
    // starting node's own name is left out, hence paths begin with "head" or "body".
    std::string out;
    for (TXmlDNode* child = node.FirstChild(); child; child = child->NextSibling) {
        if (child->NodeType != XMLDNODE_ELEMENT)
            continue;
        const std::string name = path.empty() ? child->NodeName : path + "/" + child->NodeName;
        // An element counts as a leaf when it has no element children, so an empty element still
        // gives a line such as "HYMC=" and can be told apart from one that is absent. A parent
        // adds only the lines of its children.
        bool leaf = true;
        for (TXmlDNode* c = child->FirstChild(); c; c = c->NextSibling)
            leaf = leaf && c->NodeType != XMLDNODE_ELEMENT;
        out += leaf ? name + "=" + child->GetText() + "\n" : Flatten(*child, name);
    }
    return out;
}

// Looks up one line of Flatten's output. An absent element gives "<missing>", while an element
// without text gives an empty string.
std::string Value(const std::string& flat, const std::string& path) {
    std::size_t at = flat.find(path + "=");
    // The match has to start a line, otherwise the path could be the tail of a longer one. Only
    // the first match is examined, so callers pass the full path from the root.
    if (at == std::string::npos || (at > 0 && flat[at - 1] != '\n'))
        return "<missing>";
    at += path.size() + 1;
    return flat.substr(at, flat.find('\n', at) - at);
}

// Adds the folder "old" below the test's root, which plays the installation folder of the previous
// product. It starts empty, and a test that needs a database writes one there.
class ImportOldDataTest : public RegionalFixture {
protected:
    void SetUp() override {
        RegionalFixture::SetUp();
        fs::create_directories(root_ / "old");
    }

    // Returns the full path of the file, which the mdbtools commands need. The tests that alter
    // tables or bytes first write their database themselves.
    std::string WriteDatabase(const std::string& name = "QYSDS.mdb") {
        const std::string file = (root_ / "old" / name).string();
        rtl::WriteFileAtomically(file, WriteJet4Database(OldTables()));
        return file;
    }

    // The document built for one taxpayer of the stand-in tables.
    std::string Built(const std::string& id) {
        // Chooses the rows here and hands them to BuildOldDataDocument, so the mapping runs
        // without the window. The id must exist in JC_QYXX, because its row is dereferenced
        // unchecked; only the settings may be absent.
        FakeDatabase db;
        const TOldTable qyxx = db.ReadTable("JC_QYXX"), bbsz = db.ReadTable("JC_BBSZ"),
                        bbmx = db.ReadTable("SB_BBMX");
        // The pointer refers into the table's Rows and is valid as long as that table lives. It is
        // null when no row carries the key.
        const auto row = [](const TOldTable& table, const std::string& key) {
            const std::vector<TOldValue>* found = nullptr;
            for (const auto& values : table.Rows)
                if (TOldRow(table, values).Text("NSRSBH") == key)
                    found = &values; // the last one: the latest year in these tables
            return found;
        };
        // Stands in for the settings of a taxpayer without a JC_BBSZ row, so the mapping meets
        // nulls instead of a missing row.
        const std::vector<TOldValue> none = bbsz.EmptyRow();
        const auto* settings = row(bbsz, id);
        std::vector<TOldRow> losses;
        for (const auto& values : bbmx.Rows) {
            TOldRow r(bbmx, values);
            // Form and taxpayer are filtered here, but the year is not: the 2002 and 2008 rows are
            // passed on, and leaving them out is up to BuildOldDataDocument.
            if (r.Text("SBLSH") == "200799FB06" && r.Text("NSRSBH") == id)
                losses.push_back(r);
        }
        auto document = BuildOldDataDocument(TOldRow(qyxx, *row(qyxx, id)),
                                             TOldRow(bbsz, settings ? *settings : none), losses);
        return Flatten(*document->DocumentElement());
    }

    // The texts of the boxes shown so far, and forgets them.
    std::vector<std::string> TakeShown() {
        std::vector<std::string> shown;
        for (const TMessageBoxRequest& box : boxes_.Shown)
            shown.push_back(box.Text);
        // Clearing the recorder makes each call report only what was shown since the previous one.
        boxes_.Shown.clear();
        return shown;
    }

    testsupport::TMessageBoxRecorder boxes_;
    TImportOldData import_;
};

TEST_F(ImportOldDataTest, MappingOfATaxpayerWithSettings) {
    const std::string flat = Built("110101199001011234");
    // The settings come from the 2007 row. Its JDYJBL of 3.5 gives 4 and its HDSDL of 2.5 gives 2,
    // both ties going to the even number, while HDDE 12345.6 rounds up to 12346. The loss years
    // differ in what they fill: 2003 has D2N from C8, but for 2005 D2N is empty although its row
    // has a C8 value.
    const std::pair<const char*, const char*> expected[] = {
        {"head/service/replyCode", "0"},
        {"body/TAX/INFO/NSRSBH", "110101199001011234"},
        {"body/TAX/INFO/NSRMC", "北京甲公司"},
        {"body/TAX/INFO/SCJYDZ", "北京市海淀区<一号>&"},
        {"body/TAX/INFO/GSZCRQ", "2001-05-06"},
        {"body/TAX/INFO/SWDJRQ", "2001-05-06"},
        {"body/TAX/INFO/KYRQ", "2002-03-04"},
        {"body/TAX/INFO/BSRYX", "a@b.cn"},
        {"body/TAX/INFO/SWJGDM", "21101080000"},
        {"body/TAX/INFO/NSRSWJGDM", "21101080000"},
        {"body/TAX/INFO/HYMC", ""},
        {"body/TAX/QYSDSND/NSRLB", "1"},
        {"body/TAX/QYSDSND/QYLX", "2"},
        {"body/TAX/QYSDSND/QYSDSBS", "0"},
        {"body/TAX/QYSDSND/ZSFS", "2"},
        {"body/TAX/QYSDSND/YJFS", "0"},  // a numeric column without a value
        {"body/TAX/QYSDSND/HDFS", "4"},  // 3 is written as 4
        {"body/TAX/QYSDSND/YSSDL", "2"}, // 2.5 to the nearest even whole number
        {"body/TAX/QYSDSND/HDSE", "12346"},
        {"body/TAX/QYSDSND/JWSDDKFF", "1"}, // a text that is no number
        {"body/TAX/QYSDSND/NDJDYJBL", "4"},
        {"body/TAX/QYSDSND/GLJY", "0"},
        {"body/TAX/QYSDSND/ZJGFTSDSE", ""},
        {"body/TAX/InitData/mbks/dyn/ND", "2003"},
        {"body/TAX/InitData/mbks/dyn/D2N", "2003-C8"},
        {"body/TAX/InitData/mbks/dsn/D2N", ""},
        {"body/TAX/InitData/mbks/dsn/D4N", "2005-C10"},
        {"body/TAX/InitData/mbks/dsn/YMBHJ", "2005-C6"},
        {"body/TAX/InitData/mbks/dsn/KJZXNDMBKSE", ""},
        {"body/TAX/InitData/mbks/den/ND", "<missing>"}, // no row for 2004 of this form
    };
    for (const auto& [path, value] : expected)
        EXPECT_EQ(Value(flat, path), value) << path;
    EXPECT_EQ(flat.find("ND=2002"), std::string::npos) << "years outside 2003 to 2007 add nothing";
    EXPECT_EQ(flat.find("ND=2008"), std::string::npos);
    // The elements in the order the file format lists them.
    std::string order;
    // Each listed element must be written even without a value, as ZJGFTSDSE is, so the whole list
    // is expected and not just the filled part.
    for (const char* name : InitialDataQysdsndElements)
        order += std::string("body/TAX/QYSDSND/") + name + "=";
    std::string written;
    std::istringstream lines(flat);
    // Keeps each line up to and including the equals sign, so names and order are compared but not
    // the texts.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("body/TAX/QYSDSND/", 0) == 0)
            written += line.substr(0, line.find('=') + 1);
    EXPECT_EQ(written, order);
    // Cuts from the first dyn line to the first dsn line. As 2005 must follow 2003 directly, an
    // element written for 2004 would land inside the compared text and fail it.
    const std::string year = flat.substr(flat.find("body/TAX/InitData/mbks/dyn/"));
    EXPECT_EQ(year.substr(0, year.find("body/TAX/InitData/mbks/dsn")),
              "body/TAX/InitData/mbks/dyn/ND=2003\nbody/TAX/InitData/mbks/dyn/KSYLE=2003-C4\n"
              "body/TAX/InitData/mbks/dyn/HBFLQYZRKMBKSE=2003-C5\n"
              "body/TAX/InitData/mbks/dyn/D2N=2003-C8\nbody/TAX/InitData/mbks/dyn/D3N=2003-C9\n"
              "body/TAX/InitData/mbks/dyn/D4N=2003-C10\nbody/TAX/InitData/mbks/dyn/D5N=2003-C12\n"
              "body/TAX/InitData/mbks/dyn/YMBHJ=2003-C6\nbody/TAX/InitData/mbks/dyn/BNDKMBKSE=\n"
              "body/TAX/InitData/mbks/dyn/KJZXNDMBKSE=\n");
}

// The first taxpayer here runs on the empty settings row and shows the fallbacks, which are not
// all zero: QYSDSBS becomes -1 and JWSDDKFF becomes 1.
TEST_F(ImportOldDataTest, MappingWithoutSettingsAndWithOtherValues) {
    const std::string none = Built("440300000000007");
    for (const auto& [path, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"QYLX", "0"},
                                                                    {"QYSDSBS", "-1"},
                                                                    {"ZSFS", "0"},
                                                                    {"HDFS", "0"},
                                                                    {"YSSDL", "0"},
                                                                    {"HDSE", "0"},
                                                                    {"JWSDDKFF", "1"}})
        EXPECT_EQ(Value(none, std::string("body/TAX/QYSDSND/") + path), value) << path;
    EXPECT_EQ(Value(none, "body/TAX/INFO/KYRQ"), "2004-02-29");
    // Without loss rows no year element is written at all, not even an empty one.
    EXPECT_EQ(none.find("InitData/mbks/"), std::string::npos);

    const std::string other = Built("110101199001019999");
    EXPECT_EQ(Value(other, "body/TAX/QYSDSND/HDFS"), "3") << "4 is written as 3";
    EXPECT_EQ(Value(other, "body/TAX/QYSDSND/QYLX"), "0");
    EXPECT_EQ(Value(other, "body/TAX/QYSDSND/QYSDSBS"), "-1");
    // A text that is a number passes through, unlike the other taxpayer's text that falls back to
    // 1.
    EXPECT_EQ(Value(other, "body/TAX/QYSDSND/JWSDDKFF"), "2");
    // The time is written only when there is one: half a day gives 12:00:00, while the openings at
    // midnight above show the date alone.
    EXPECT_EQ(Value(other, "body/TAX/INFO/KYRQ"), "2003-01-01 12:00:00");
    // The 2007 row does hold "2007-C8", yet D2N stays empty for that year while the total from C6
    // is still written.
    EXPECT_EQ(Value(other, "body/TAX/InitData/mbks/dwn/D2N"), "");
    EXPECT_EQ(Value(other, "body/TAX/InitData/mbks/dwn/YMBHJ"), "2007-C6");
}

// The cases also fix how the id is measured. " 12345678901234 " has 16 characters with its blanks
// but fails, so blanks at the ends do not count; fifteen Chinese characters pass, and as they take
// 45 bytes in UTF-8, a limit met by five of them would mean bytes were counted.
TEST_F(ImportOldDataTest, ChecksBeforeAnImport) {
    struct Case {
        const char* name;
        // Each item gives the id, the name, the opening date and the tick. Dates such as "d" pass,
        // as the check asks only that the date is not empty.
        std::vector<TOldTaxpayer> items;
        bool passes;
        // The exact texts in the order shown; an empty list means that no box may appear.
        std::vector<std::string> shown;
    } cases[] = {
        {"empty list", {}, false, {"没有可导入的企业信息"}},
        {"single unticked item is ticked",
         {{"123456789012345", "甲", "2001-01-01", false}},
         true,
         {}},
        {"nothing ticked",
         {{"123456789012345", "甲", "2001-01-01", false}, {"223456789012345", "乙", "x", false}},
         false,
         {"请先选择要导入的企业!"}},
        {"fourteen characters",
         {{" 12345678901234 ", "甲", "2001-01-01", true}},
         false,
         {"旧版本系统的纳税人识别号错误，长度不能小于15位。"}},
        {"fifteen Chinese characters",
         {{"一二三四五六七八九十一二三四五", "甲", "d", true}},
         true,
         {}},
        {"no name",
         {{"123456789012345", "", "d", true}},
         false,
         {"旧版本系统的纳税人名称不能为空"}},
        {"no opening date",
         {{"123456789012345", "甲", "", true}},
         false,
         {"旧版本系统的开业日期不能为空"}},
        {"already an account",
         {{"999999999999999", "甲", "d", true}, {"123456789012345", "乙", "d", true}},
         true,
         {"本系统已存在纳税人识别号为【999999999999999】的企业，纳税人识别号必须唯一, "
          "该企业将不会导入!!!"}},
    };
    // Only the last case uses this id, so the account can exist during all of them.
    VexaAccountHelper->InsertAccount("已有", "999999999999999", "", "", "0");
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops boxes left from before, so that the comparison below sees those of this case
        // alone.
        TakeShown();
        import_.Items = c.items;
        EXPECT_EQ(import_.CheckInfolv(), c.passes);
        EXPECT_EQ(TakeShown(), c.shown);
    }
    // Items still holds the last case. The check passes there but changes the ticks: the taxpayer
    // that already has an account is unticked and the other one stays in the import.
    EXPECT_TRUE(import_.Items[1].Ticked);
    EXPECT_FALSE(import_.Items[0].Ticked);
}

TEST_F(ImportOldDataTest, FolderAndDatabaseErrors) {
    import_.Path = (root_ / "missing").string();
    EXPECT_FALSE(import_.ConnectionToDB());
    // The folder exists but is still empty, so this call must come before the file is written
    // below.
    import_.Path = (root_ / "old").string();
    EXPECT_FALSE(import_.ConnectionToDB());
    // Two pages' worth of bytes without a JET header: the file is found, but opening it fails.
    rtl::WriteFileAtomically((root_ / "old" / "QYSDS.mdb").string(), std::string(8192, 'x'));
    EXPECT_FALSE(import_.ConnectionToDB());
    EXPECT_EQ(TakeShown(),
              (std::vector<std::string>{"旧版安装目录不存在, 请正确设置安装目录",
                                        "没有找到旧版本数据库,请选择正确的旧版本安装目录",
                                        "连接旧版本数据库失败"}));
    // A file that cannot be opened gives a null pointer, not an exception, so callers must test
    // the result.
    EXPECT_EQ(OpenOldProductDatabase((root_ / "nothing.mdb").string()), nullptr);

    import_.Path = (root_ / "missing").string();
    import_.GetInfo();
    EXPECT_EQ(import_.Path, "") << "a missing folder empties the path box";
}

// The database our JET writer makes: mdbtools' programs list and export it, libmdb through
// our reader returns the same values, and the whole import runs on it.
TEST_F(ImportOldDataTest, GeneratedDatabaseThroughLibmdbAndItsPrograms) {
    const std::string file = WriteDatabase("qysds.MDB"); // found whatever the letter case
    // Collects the standard output of a shell command; the exit status is not looked at. A program
    // that is not installed gives an empty string, which then fails the comparison.
    const auto run = [](const std::string& command) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 4096> buffer;
        // Appends only the bytes actually read, as the last block is usually shorter than the
        // buffer. A read of zero ends the loop.
        while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), got);
        pclose(pipe);
        return output;
    };
    // The names appear in the order of OldTables(), and the catalog's own tables must not be
    // listed.
    EXPECT_EQ(run("mdb-tables -1 '" + file + "'"), "JC_QYXX\nJC_BBSZ\nSB_BBMX\n");

    std::unique_ptr<TOldProductDatabase> db = OpenOldProductDatabase(file);
    ASSERT_TRUE(db);
    for (const JetTable& table : OldTables()) {
        SCOPED_TRACE(table.Name);
        const TOldTable read = db->ReadTable(table.Name);
        // mdb-export writes one line per row, texts quoted, NULL as nothing, dates in the
        // format asked for and numbers in their shortest form.
        std::string ours;
        for (std::size_t c = 0; c < read.Columns.size(); ++c)
            ours += (c ? "," : "") + read.Columns[c].first;
        ours += "\n";
        for (const auto& values : read.Rows) {
            TOldRow row(read, values);
            for (std::size_t c = 0; c < read.Columns.size(); ++c) {
                const std::string& name = read.Columns[c].first;
                const std::string text = row.Text(name);
                // The comma comes before the null test, so a null still leaves an empty field
                // between its neighbours.
                if (c)
                    ours += ",";
                if (values[c].Null)
                    continue;
                // Minutes are "nn" in this pattern. It has to agree with the -T format given to
                // mdb-export below.
                if (read.Columns[c].second == TOldKind::Date)
                    ours +=
                        "\"" + rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", values[c].Number) + "\"";
                else
                    ours += read.Columns[c].second == TOldKind::Text ? "\"" + text + "\"" : text;
            }
            ours += "\n";
        }
        EXPECT_EQ(run("mdb-export -T '%Y-%m-%d %H:%M:%S' '" + file + "' " + table.Name), ours);
        // The text comparison takes its rows from our reader, so this ties the row count to what
        // was written.
        EXPECT_EQ(read.Rows.size(), table.Rows.size());
    }
    EXPECT_THROW(db->ReadTable("NO_SUCH_TABLE"), TVexaException);

    // The window's road: listed on show, checked, written, then imported as accounts.
    import_.Path = (root_ / "old").string();
    import_.GetInfo();
    // Stops the test here on a wrong count, since the lines below index into Items.
    ASSERT_EQ(import_.Items.size(), 3u);
    EXPECT_EQ(import_.Items[1].NSRMC, "乙公司");
    EXPECT_EQ(import_.Items[0].CLRQ, "2002-03-04");
    // The test ticks nothing itself, yet all three taxpayers are expected to be written. On
    // failure the message prints the boxes shown.
    ASSERT_TRUE(import_.btnImportClick()) << ::testing::PrintToString(TakeShown());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(INIT_OUTFILESPATH))
        files.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order. The sort is by UTF-8 bytes, which puts 乙 before 北
    // and 北 before 无.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"21101080000__乙公司(110101199001019999).xml",
                                               "21101080000__北京甲公司(110101199001011234).xml",
                                               "21101080000__无设置公司(440300000000007).xml"}));
    const std::string saved =
        rtl::ReadFileBytes(INIT_OUTFILESPATH + "21101080000__北京甲公司(110101199001011234).xml");
    // Searching backwards from position 0 can match only at the start, so this tests that the file
    // begins with the declaration.
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"GBK\" ?>", 0), 0u);
    // The file is in GBK while the literals here are UTF-8, so the expected text is converted
    // before the search.
    EXPECT_NE(saved.find(rtl::Utf8ToGbk("<SCJYDZ>北京市海淀区&lt;一号&gt;&amp;</SCJYDZ>")),
              std::string::npos);

    TAccountManagerKVN manager;
    manager.ImportInitialDataFolder(INIT_OUTFILESPATH);
    EXPECT_EQ(
        Sqlite("SELECT TaxPayerID, FullName FROM Account ORDER BY 1;"),
        "110101199001011234|北京甲公司\n110101199001019999|乙公司\n440300000000007|无设置公司");
    // The account import is expected to remove each file it has taken in.
    EXPECT_TRUE(fs::is_empty(INIT_OUTFILESPATH));
    fs::remove_all(INIT_OUTFILESPATH);
}

// Names from the other program's database cannot move a file out of the folder.
TEST_F(ImportOldDataTest, HostileNamesStayInTheFolder) {
    std::vector<JetTable> tables = OldTables();
    // One taxpayer is enough, as this leaves exactly one file name to compare.
    tables[0].Rows.resize(1);
    tables[0].Rows[0][1] = std::string("../../逃逸");
    tables[0].Rows[0][13] = std::string("/tmp");
    rtl::WriteFileAtomically((root_ / "old" / "QYSDS.mdb").string(), WriteJet4Database(tables));
    import_.Path = (root_ / "old").string();
    import_.GetInfo();
    ASSERT_TRUE(import_.btnImportClick());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(INIT_OUTFILESPATH))
        files.push_back(entry.path().filename().string());
    // Each slash becomes one underscore and the dots stay: "/tmp" gives "_tmp", then "__" joins
    // the parts, and "../../逃逸" gives ".._.._逃逸". Without a slash the dots are just part of a file
    // name.
    EXPECT_EQ(files, std::vector<std::string>{"_tmp__.._.._逃逸(110101199001011234).xml"});
    fs::remove_all(INIT_OUTFILESPATH);
}

TEST_F(ImportOldDataTest, EveryTaxpayerAlreadyAnAccountWritesNothing) {
    WriteDatabase();
    for (const char* id : {"110101199001011234", "110101199001019999", "440300000000007"})
        VexaAccountHelper->InsertAccount("已有", id, "", "", "0");
    import_.Path = (root_ / "old").string();
    import_.GetInfo();
    // Succeeds although the check leaves no taxpayer to import: one box appears for each of the
    // three and no file is written.
    ASSERT_TRUE(import_.btnImportClick());
    EXPECT_EQ(TakeShown().size(), 3u);
    // Throws when the folder does not exist, so the test also expects the import to make the
    // folder with nothing to put in it.
    EXPECT_TRUE(fs::is_empty(INIT_OUTFILESPATH));
    fs::remove_all(INIT_OUTFILESPATH);
}

// Pages of the database the JET writer makes of OldTables(): 0 header, 1 usage maps, 2 and 3
// the catalog, then each table's definition and its one data page (JC_QYXX 4 and 5, JC_BBSZ
// 6 and 7, SB_BBMX 8 and 9).
constexpr std::size_t JetPage = 4096;

// Writes the low byte first, the byte order of the JET format: 0x0109 is stored as 09 01. It
// overwrites in place, so both bytes must already exist.
void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A damaged database never takes the client down and never imports part of what it holds:
// the read stops with a message naming the table, and nothing is written.
TEST_F(ImportOldDataTest, DamagedDatabasesStopTheImportNamingTheTable) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        // The table that the last box shown must name.
        const char* table;
    };
    // The damage is aimed by page number, so a change to OldTables() that needs more pages moves
    // the targets. Zeroing page 5 keeps the file length, so later pages stay in place. Cutting at
    // nine pages keeps pages 0 to 8, so SB_BBMX still has its definition but loses its data page.
    const Case cases[] = {
        {"a definition declaring more columns than it holds",
         [](std::string& b) {
             // Page 4 defines JC_QYXX, which really has 14 columns, not 200.
             Put16(b, 4 * JetPage + 41, 200);
             Put16(b, 4 * JetPage + 45, 200);
         },
         "JC_QYXX"},
        {"a usage map that points at a missing row (libmdb crashes on it)",
         [](std::string& b) {
             // Stored as 09 01, the value means row 9 on page 1.
             for (std::size_t at : {55, 59})
                 Put16(b, 4 * JetPage + at, 0x0109); // row 9 of the maps page
         },
         "JC_QYXX"},
        {"a damaged data page",
         [](std::string& b) { b.replace(5 * JetPage, JetPage, JetPage, '\0'); }, "JC_QYXX"},
        {"a truncated file", [](std::string& b) { b.resize(9 * JetPage); }, "SB_BBMX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = WriteJet4Database(OldTables());
        c.damage(bytes);
        rtl::WriteFileAtomically((root_ / "old" / "QYSDS.mdb").string(), bytes);
        // A marker left by a supposed earlier import. The check at the end of the loop shows that
        // a failed import does not replace it.
        INIT_OUTFILESPATH = "earlier/";
        // A new object for each case, so no items from the case before can be left in the list.
        TImportOldData import;
        import.Path = (root_ / "old").string();
        import.GetInfo();
        // Damage met while listing may leave no items, and then there is nothing to click. Damage
        // met later must make the click itself fail.
        if (!import.Items.empty())
            EXPECT_FALSE(import.btnImportClick());
        const std::vector<std::string> shown = TakeShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().find(c.table), std::string::npos) << shown.back();
        EXPECT_EQ(INIT_OUTFILESPATH, "earlier/");
    }
    // The path is global, so the marker must not stay behind for other tests.
    INIT_OUTFILESPATH.clear();
}

// A number beyond 64 bits has no integer: the setting reads as unreadable, as the mapping's
// fallbacks expect, instead of a rounding that is undefined.
TEST_F(ImportOldDataTest, NumbersBeyondAnIntegerAreUnreadable) {
    // Each value gives kind, null flag, number and text. The 64-bit range ends near 9.22e18 on
    // both sides, so -1e19 falls outside and 9.2e18 just inside. A double holds 9.2e18 exactly, so
    // it must come back digit for digit.
    const TOldTable table{{{"N", TOldKind::Number}},
                          {{{TOldKind::Number, false, 1e300, {}}},
                           {{TOldKind::Number, false, -1e19, {}}},
                           {{TOldKind::Number, false, 9.2e18, {}}}}};
    EXPECT_EQ(TOldRow(table, table.Rows[0]).Integer("N"), std::nullopt);
    EXPECT_EQ(TOldRow(table, table.Rows[1]).Integer("N"), std::nullopt);
    EXPECT_EQ(TOldRow(table, table.Rows[2]).Integer("N"), std::int64_t{9200000000000000000});

    std::vector<JetTable> tables = OldTables();
    // Row 1 is the first taxpayer's 2007 row, the one the import must use; in the 2006 row the
    // value would go unnoticed.
    tables[1].Rows[1][8] = 1e300; // HDDE of the latest year
    rtl::WriteFileAtomically((root_ / "old" / "QYSDS.mdb").string(), WriteJet4Database(tables));
    import_.Path = (root_ / "old").string();
    import_.GetInfo();
    ASSERT_TRUE(import_.btnImportClick());
    const std::string saved =
        rtl::ReadFileBytes(INIT_OUTFILESPATH + "21101080000__北京甲公司(110101199001011234).xml");
    // The import goes on and writes 0, the same as for a taxpayer without settings. The text is
    // plain ASCII, which GBK leaves unchanged, so no conversion is needed.
    EXPECT_NE(saved.find("<HDSE>0</HDSE>"), std::string::npos);
    fs::remove_all(INIT_OUTFILESPATH);
}

} // namespace
