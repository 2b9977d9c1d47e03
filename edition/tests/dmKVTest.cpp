// The kept cell values of the regional edition: one row per key, values passed unchanged
// whatever they hold, and deletions that take only what no remaining form still carries.
#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaForm.h"
#include "edition/common/dmKV.h"
#include "platform/rtl/DateTime.h"

using namespace vexa;

namespace {

// Cell rows are written through KVDM and read back with plain SQL by Cells, so a deletion is
// judged by what the table still holds. Forms name their type by ID and keys by name; the two
// FormType rows from SetUp link them.
class KVDMTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        dm_->Execute("INSERT INTO FormType (ID, Category, Name) VALUES (901, 'TAX', 'TAX_ND_A'), "
                     "(902, 'TAX', 'TAX_ND_B')");
    }

    // The form runs from the first of the given month to 31 December. Another month thus gives a
    // second form of the same account, type and year: month 6 of 2018 runs from 1 June to 31
    // December 2018.
    int AddForm(int account, int type, int year, int month = 1) {
        return VexaFormHelper->InsertForm(
            account, type, "1", "1", 1, 0, 0, "f" + std::to_string(++files_) + ".vfd",
            rtl::EncodeDate(year, month, 1), rtl::EncodeDate(year, 12, 31), "Y");
    }
    static TFormDataListKey Key(int account, const std::string& type, const std::string& year,
                                const std::string& cell = "C5|D7") {
        return {account, type, "主表", cell, year};
    }
    std::string Cells() {
        // Sorted, so the expected text does not depend on storage order. The cell name holds a |
        // itself: 1|TAX_ND_A|2019|C5|D7 is four columns, the last being C5|D7.
        return Sqlite("SELECT AccountID, FormTypeName, DateRanges, CellName "
                      "FROM FormDataList ORDER BY 1, 2, 3, 4");
    }

    int files_ = 0;
};

TEST_F(KVDMTest, OneRowPerKeyWithTheValueUnchanged) {
    // Both kinds of quotes, a statement separator, a comment mark and Chinese text: spliced into
    // SQL unescaped, this value would break the statement or come back changed.
    const std::string value = "它's \"quoted\"; DROP TABLE Form; --";
    KVDM->SaveCellValue(Key(1, "TAX_ND_A", "2018"), "first");
    KVDM->SaveCellValue(Key(1, "TAX_ND_A", "2018"), value);
    EXPECT_EQ(KVDM->QueryCellValue(Key(1, "TAX_ND_A", "2018")), value);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "1");
    // A key without a row gives nullopt, while the stored empty string further down comes back as
    // an empty string. An update of a missing key reports 0 and adds no row.
    EXPECT_EQ(KVDM->QueryCellValue(Key(1, "TAX_ND_A", "2019")), std::nullopt);
    EXPECT_EQ(KVDM->UpdateCellValue(Key(2, "TAX_ND_A", "2018"), "x"), 0);
    KVDM->SaveCellValue(Key(1, "TAX_ND_A", "2018", "E1|E2"), "");
    EXPECT_EQ(KVDM->QueryCellValue(Key(1, "TAX_ND_A", "2018", "E1|E2")), "");
}

// A form's cells go only with the last form of its account, type and year.
TEST_F(KVDMTest, DeletingAFormKeepsCellsAnotherFormStillCarries) {
    const int first = AddForm(1, 901, 2018), second = AddForm(1, 901, 2018, 6);
    const int otherYear = AddForm(1, 901, 2019);
    for (const auto& key : {Key(1, "TAX_ND_A", "2018"), Key(1, "TAX_ND_A", "2019"),
                            Key(1, "TAX_ND_B", "2018"), Key(2, "TAX_ND_A", "2018")})
        KVDM->SaveCellValue(key, "1");
    const std::string all = Cells();

    // The second form still carries account 1, TAX_ND_A, 2018, so no row goes. The call gets just
    // the form's ID, hence it comes before the form's own row is deleted.
    KVDM->DelFormDataList(first);
    EXPECT_EQ(Cells(), all);
    VexaFormHelper->DeleteForm(first);

    // The form being deleted does not count as a carrier itself: its row still exists here, yet
    // the 2018 cells go.
    KVDM->DelFormDataList(second);
    EXPECT_EQ(Cells(), "1|TAX_ND_A|2019|C5|D7\n1|TAX_ND_B|2018|C5|D7\n2|TAX_ND_A|2018|C5|D7");
    KVDM->DelFormDataList(otherYear);
    EXPECT_EQ(Cells(), "1|TAX_ND_B|2018|C5|D7\n2|TAX_ND_A|2018|C5|D7");
    // An ID without a form leaves the table as it was.
    KVDM->DelFormDataList(12345);
    EXPECT_EQ(Cells(), "1|TAX_ND_B|2018|C5|D7\n2|TAX_ND_A|2018|C5|D7");
}

// The form's own account counts, whichever account is selected.
TEST_F(KVDMTest, DeletionFollowsTheFormsAccountNotTheSelectedOne) {
    const int form = AddForm(2, 901, 2018);
    KVDM->SaveCellValue(Key(1, "TAX_ND_A", "2018"), "1");
    KVDM->SaveCellValue(Key(2, "TAX_ND_A", "2018"), "1");
    VexaGlobals->CurrentAccountID = 1;
    KVDM->DelFormDataList(form);
    EXPECT_EQ(Cells(), "1|TAX_ND_A|2018|C5|D7");
    VexaGlobals->CurrentAccountID = -1;
}

TEST_F(KVDMTest, DeletingAnAccountTakesTheCellsOfAllItsForms) {
    AddForm(1, 901, 2018);
    AddForm(1, 901, 2018, 6);
    AddForm(1, 902, 2019);
    AddForm(2, 901, 2018);
    for (const auto& key : {Key(1, "TAX_ND_A", "2018"), Key(1, "TAX_ND_B", "2019"),
                            Key(1, "TAX_ND_B", "2020"), Key(2, "TAX_ND_A", "2018")})
        KVDM->SaveCellValue(key, "1");
    // The forms of account 1 give the pairs TAX_ND_A 2018, twice, and TAX_ND_B 2019. The row of
    // TAX_ND_B 2020 has no form behind it and stays.
    KVDM->DeleteAccFormDataList(1);
    EXPECT_EQ(Cells(), "1|TAX_ND_B|2020|C5|D7\n2|TAX_ND_A|2018|C5|D7");
}

TEST_F(KVDMTest, AccountingSystemText) {
    dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES "
                 "('TAX.QYSDSND.SYKJZD', '1', '企业会计准则'), ('OTHER', '2', 'x')");
    // Code 2 exists under another name, so a lookup by code alone would return x instead of the
    // empty text.
    EXPECT_EQ(KVDM->QueryAccountingSystemText("1"), "企业会计准则");
    EXPECT_EQ(KVDM->QueryAccountingSystemText("2"), "");
}

} // namespace
