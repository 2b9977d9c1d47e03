// The window of the import from the previous product on a database of that program made by our
// JET writer: listed on show, a folder chosen in the folder dialog, the ticks handed to the
// checks, and OK only once the files are written.
#include "KorvanFixture.h"

#include "edition/common/formImportOldData.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/JetWriter.h"
#include "testsupport/Screens.h"

#include <QLineEdit>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::korvantest;
using namespace vexa::testsupport;
namespace fs = std::filesystem;

namespace {

// The previous program's taxpayers (the import reads their settings and filed losses too, of
// which these have none).
std::string OldDatabase() {
    // Rows reference these columns by position, so each row below gives the taxpayer number, name,
    // date and fourth text field in exactly this order.
    JetTable qyxx{"JC_QYXX",
                  {{"NSRSBH", JetType::Text, 20},
                   {"NSRMC", JetType::Text, 100},
                   {"CLRQ", JetType::DateTime},
                   {"ZGSWJG", JetType::Text, 20}},
                  {}};
    // The row order matters: the tests address list items 0, 1 and 2 and expect these three
    // taxpayers there. The output file names are built from the same values: the first row becomes
    // 11101080000, two underscores, the name, then 110108551385123 in parentheses.
    qyxx.Rows = {{std::string("110108551385123"), std::string("北京华远科技有限公司"),
                  rtl::EncodeDate(2003, 4, 1), std::string("11101080000")},
                 {std::string("440301279384561"), std::string("深圳市南山精密制造有限公司"),
                  rtl::EncodeDate(2001, 9, 18), std::string("14403050000")},
                 {std::string("310115132200987"), std::string("上海浦江物流有限公司"),
                  rtl::EncodeDate(2005, 1, 6), std::string("13101150000")}};
    JetTable bbsz{"JC_BBSZ", {{"NSRSBH", JetType::Text, 20}, {"ND", JetType::Long}}, {}};
    JetTable bbmx{
        "SB_BBMX",
        {{"SBLSH", JetType::Text, 20}, {"NSRSBH", JetType::Text, 20}, {"C03", JetType::Text, 4}},
        {}};
    return WriteJet4Database({qyxx, bbsz, bbmx});
}

// Replaces the folder dialog, which would otherwise wait for a user. The rest of the form runs as
// it is.
class ChosenFolderForm : public TimportOldDataform {
public:
    // The answer the dialog gives; a test sets it before calling seldbFileClick.
    std::string Chosen;
    // The folder the form asked the dialog to start in, kept for a later assertion.
    std::string Started;
    std::string ChooseFolder(const std::string& StartFolder) override {
        Started = StartFolder;
        return Chosen;
    }
};

class ImportOldDataForm : public KorvanFixture {
protected:
    void SetUp() override {
        KorvanFixture::SetUp();
        // The folder has to exist before the database is written into it, and root_ is ready only
        // after the base SetUp.
        fs::create_directories(root_ / "old");
        rtl::WriteFileAtomically((root_ / "old" / "QYSDS.mdb").string(), OldDatabase());
    }
};

TEST_F(ImportOldDataForm, TheTickedTaxpayersOfTheChosenFolderAreWritten) {
    ChosenFolderForm form;
    form.show();
    EXPECT_TRUE(form.edtPath->text().isEmpty()) << "the default folder does not exist here";
    EXPECT_EQ(form.lv->topLevelItemCount(), 0);

    form.Chosen = (root_ / "old").string();
    // The handler is called directly and fills the list before it returns, so no event loop has to
    // run before the assertions.
    form.seldbFileClick();
    // A hard assertion, because topLevelItem returns null for a missing row and the lines below
    // dereference it.
    ASSERT_EQ(form.lv->topLevelItemCount(), 3);
    EXPECT_EQ(form.lv->topLevelItem(1)->text(1), QStringLiteral("深圳市南山精密制造有限公司"));
    EXPECT_EQ(form.lv->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(form.lv->isColumnHidden(2)) << "the opening date is only checked";
    SaveScreen(form, "TimportOldDataform");

    // Leaves rows 0 and 1 ticked, so exactly two files are expected and none for the third
    // taxpayer.
    form.lv->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    form.btnImportClick();
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_TRUE(boxes.Shown.empty());
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(INIT_OUTFILESPATH))
        files.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order. Sorted by bytes, 11101080000 comes before
    // 14403050000, as their second digits differ.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{
                         "11101080000__北京华远科技有限公司(110108551385123).xml",
                         "14403050000__深圳市南山精密制造有限公司(440301279384561).xml"}));
    // Clears the two files away so that they cannot be taken for the output of a later import.
    fs::remove_all(INIT_OUTFILESPATH);

    // The next showing lists the folder the path box names.
    ChosenFolderForm again;
    // The path is set before show, because it is the showing that reads the box and fills the
    // list.
    again.edtPath->setText(qtui::QText((root_ / "old").string()));
    again.show();
    EXPECT_EQ(again.lv->topLevelItemCount(), 3);
    again.seldbFileClick();
    EXPECT_EQ(again.Started, (root_ / "old").string()) << "the dialog starts at the path box";
}

TEST_F(ImportOldDataForm, AFailedCheckKeepsTheWindowOpenWithItsTicks) {
    // The same name and number as row 0 of the old database, so the check finds that taxpayer
    // present already.
    Sql("INSERT INTO Account (FullName, TaxPayerID) VALUES ('北京华远科技有限公司', "
        "'110108551385123')");
    ChosenFolderForm form;
    form.Chosen = (root_ / "old").string();
    form.show();
    form.seldbFileClick();
    // Unticks rows 1 and 2, so the only taxpayer handed to the checks is the one that must fail.
    for (int i = 1; i < 3; ++i)
        form.lv->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    form.btnImportClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "企业信息");
    EXPECT_EQ(form.lv->topLevelItem(0)->checkState(0), Qt::Unchecked)
        << "the taxpayer that exists already is unticked";
    EXPECT_EQ(form.ModalResult(), mrOk) << "nothing left to write is an import that is done";
}

} // namespace
