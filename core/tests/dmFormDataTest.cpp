// Tests of the form data store: every named data set with its parameters and columns, the
// operations' selections and edge cases, hostile texts reaching SQL only as values, and the
// sqlite3 tool as the independent reader of what the store writes.
#include "VexaDBFixture.h"

#include "core/database/dmFormData.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/FileIO.h"

#include <fstream>
#include <functional>
#include <map>

using namespace vexa;
using rtl::EncodeDate;

namespace {

// Checks the form store at two levels: the raw data sets, by their parameters and columns, and the
// operations built on them, by what they return or leave in an open data set. SetUp replaces the
// form types with four known rows, and tests add forms through AddForm, so form and type IDs can
// be written as plain numbers counted from 1. What the store writes is read back through the store
// and, in places, by the sqlite3 tool, so that an error shared by writing and reading would show.
class FormDataDMTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        // A fresh database offers the sample form types; these tests number their own.
        dm_->Execute("DELETE FROM FormType");
        // SQLite keeps the highest ID of an AUTOINCREMENT table here even after its rows are
        // deleted. Without this the types below would not start at 1, and the type numbers used
        // throughout the tests would be wrong.
        dm_->Execute("DELETE FROM sqlite_sequence WHERE name = 'FormType'");
        // The rows get IDs 1 to 4 in this order: TAX_ND, TAX_JD, TAX_JD2, FIN_BS. Their SortID
        // values 3, 1, 2, 0 differ from that order, so a test can tell sorting by SortID from
        // sorting by ID.
        dm_->Execute(
            "INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL, "
            "Version, Build, BizDateType, PzzlDm, FtConfig, BizCode, SortID) VALUES "
            "('TAX', 'ND', 'TAX_ND', '年度申报', 'nd.xls', '1.0', '7', 'Y', 'P1', '1101', "
            "'A', 3), "
            "('TAX', 'JD', 'TAX_JD', '季度预缴', 'jd.xls', '2.0', '8', 'Q', 'P2', '1', 'B', 1), "
            "('TAX', 'JD', 'TAX_JD2', '季度预缴二', 'jd2.xls', '2.0', '9', 'Q', '', '', 'C', 2), "
            "('FIN', '', 'FIN_BS', '资产负债表', 'bs.xls', '1.0', '1', 'M', '', '', 'A', 0)");
        dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES "
                     "('FORM.BizDateType', 'Y', '年度'), ('FORM.BizDateType', 'Q', '季度')");
    }

    // Inserts a form of account 1 (or Account) with that type, period and file name.
    int AddForm(int type, rtl::TDateTime begin, rtl::TDateTime end, const std::string& url,
                int account = 1, const std::string& kind = "Q") {
        // Only the arguments vary; the user and the created and modified dates are fixed so that
        // tests can compare them. The GUID is made from the file name, so two forms with one file
        // name share a GUID.
        return FormDataDM->InsertForm(account, type, "1.0", "7", 1, 45000.5, 45001.5, url, begin,
                                      end, kind, "GUID" + url);
    }

    // The column names of an open data set, joined by ",".
    static std::string Columns(const dataset::TDataSet& dataSet) {
        std::string names;
        // Names are joined in field order, so a comparison fails on a moved column as well as on a
        // missing or renamed one.
        for (const auto& field : dataSet.Fields())
            names += (names.empty() ? "" : ",") + field->FieldName();
        return names;
    }
};

TEST_F(FormDataDMTest, EveryNamedDataSetOpensWithItsParametersAndColumns) {
    // This form and the reference row below give the queries something to find, since the loop
    // also rejects an empty result.
    AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "a.vfd");
    dm_->Execute("INSERT INTO FormReference (FormName, Title) VALUES ('TAX_JD', '说明')");
    const std::string allForm = "ID,GUID,AccountID,FormType,Version,Build,CreateUser,CreateDate,"
                                "ModifiedDate,URL,BizDateBegin,BizDateEnd,BizDateType,SBBH,Memo";
    const std::string formType = "ID,Category,SubCategory,Name,Description,TemplateURL,Version,"
                                 "Build,BizDateType,PzzlDm,FtConfig";
    const std::string formList = "id,formType,createDate,modifiedDate,bizDateBegin,bizDateEnd,"
                                 "SBBH,Description";
    TFormDataDM& dm = *FormDataDM;
    // Each case holds a reference to a query of the data module, not a copy, so the loop can open
    // it even though the case itself is const.
    const struct {
        const char* name;
        dataset::TQuery& query;
        std::map<std::string, dataset::TValue> params;
        std::string columns;
    } cases[] = {
        {"qForm", dm.qForm, {{"fid", 1}}, allForm},
        {"qMaxFormID", dm.qMaxFormID, {}, "MaxID"},
        {"qFormTypeByName", dm.qFormTypeByName, {{"tname", "TAX_JD"}}, formType},
        {"qFormTypeByID", dm.qFormTypeByID, {{"id", 2}}, formType},
        {"qMaxResponseID", dm.qMaxResponseID, {}, "MaxID"},
        {"qQueryForm",
         dm.qQueryForm,
         {{"aid", 1}, {"ft", 2}},
         "ID,CreateDate,ModifiedDate,BizDateBegin,BizDateEnd,LatestSubmitDate,ErrMessage"},
        {"qFormByGather",
         dm.qFormByGather,
         {{"AccountId", 1}, {"Category", "TAX"}, {"SubCategory", ""}},
         "id,formType,createDate,modifiedDate,bizDateBegin,bizDateEnd,SBBH,Memo,Description,"
         "FormStatus,BizDateType,SubCategory,Version"},
        {"qFormDetailByGather",
         dm.qFormDetailByGather,
         {{"ID", 1}, {"AccountID", 1}, {"FormType", 2}},
         "ID,CreateDate,ModifiedDate,BizDateBegin,BizDateEnd,SubmitDate,ErrMessage"},
        {"qFormIDs", dm.qFormIDs, {{"aid", 1}}, "ID"},
        {"qFormData",
         dm.qFormData,
         {{"AccountID", 1}, {"formType", 2}, {"bizDateType", "Q"}},
         allForm},
        {"qFormByWhere",
         dm.qFormByWhere,
         {{"accountId", 1}, {"formType", 2}, {"bizDateType", "Q"}, {"bizDateBegin", 0.0}},
         allForm},
        {"qFormByAccountAndCategory",
         dm.qFormByAccountAndCategory,
         {{"AccountId", 1},
          {"Category", "TAX"},
          {"SubCategory", "JD"},
          {"FilterByDate", 0},
          {"BizDateBegin", 0.0},
          {"BizDateEnd", 0.0}},
         formList},
        {"qSaveXml",
         dm.qSaveXml,
         {{"AccountId", 1}, {"Category", "TAX"}, {"SubCategory", ""}},
         formList},
        {"qFormReference",
         dm.qFormReference,
         {{"pFormName", "TAX_JD"}},
         "ID,FormName,FormSheetName,FormSheetIndex,RowCell,FormItemName,FormItemCells,Category,"
         "Title,IsDefault,IsFree,Content"},
        {"qFormGuid", dm.qFormGuid, {}, "ID,GUID"},
        {"qFormTypeNameByID", dm.qFormTypeNameByID, {{"id", 2}}, "Name"},
        {"qBizDateType", dm.qBizDateType, {}, "Name,Code,Description"},
    };
    // The parameter count is compared before values are set: a parameter added to the SQL would
    // otherwise stay without a value, while one that was dropped or renamed fails when it is
    // looked up by name. Closing at both ends lets the new values take effect and leaves the
    // shared query closed.
    for (const auto& c : cases) {
        c.query.Close();
        ASSERT_EQ(c.query.Params().Count(), static_cast<int>(c.params.size())) << c.name;
        for (const auto& [name, value] : c.params)
            c.query.ParamByName(name).SetValue(value);
        c.query.Open();
        EXPECT_EQ(Columns(c.query), c.columns) << c.name;
        // An empty result has the right columns too, so this catches a condition that no longer
        // matches the prepared rows.
        EXPECT_FALSE(c.query.IsEmpty()) << c.name << " found nothing";
        c.query.Close();
    }
    // The statements that change rows name exactly their parameters.
    const struct {
        const char* name;
        dataset::TQuery& query;
        std::vector<std::string> params;
    } commands[] = {
        {"qInsertForm",
         dm.qInsertForm,
         {"aid", "tid", "version", "build", "uid", "dtCreate", "dtModified", "url", "dtBegin",
          "dtEnd", "BizDateType", "GUID"}},
        {"qDeleteForm", dm.qDeleteForm, {"fid"}},
        {"qUpdateFormModifiedDate", dm.qUpdateFormModifiedDate, {"md", "fid"}},
        {"qInsertFormResponse", dm.qInsertFormResponse, {"fid", "dtSubmit", "state"}},
        {"qUpdateFormResponse",
         dm.qUpdateFormResponse,
         {"sid", "ecode", "emsg", "state", "hd", "rpid"}},
        {"qUpdateFormSBBH", dm.qUpdateFormSBBH, {"sbbh", "fid"}},
        {"qUpdateFormBizDate", dm.qUpdateFormBizDate, {"bdate", "edate", "fid"}},
        {"qDeleteFormByUrl", dm.qDeleteFormByUrl, {"url"}},
        {"qDeleteFormByGuid", dm.qDeleteFormByGuid, {"fid"}},
        {"qUpdateFormMemo", dm.qUpdateFormMemo, {"Memo", "fid"}},
    };
    // These statements are only inspected, never run. An equal count together with every listed
    // name being found means that there are no other parameters.
    for (const auto& c : commands) {
        ASSERT_EQ(c.query.Params().Count(), static_cast<int>(c.params.size())) << c.name;
        for (const std::string& param : c.params)
            EXPECT_NE(c.query.Params().FindParam(param), nullptr) << c.name << " :" << param;
    }
    for (dataset::TTable* table :
         {&dm.tabForm, &dm.tabFormType, &dm.tabFormResponse, &dm.tabFormReference}) {
        table->Open();
        EXPECT_TRUE(table->Active()) << table->TableName();
        table->Close();
    }
    // These queries carry no SQL of their own; whoever uses them sets it first.
    for (dataset::TQuery* free : {&dm.qCommon, &dm.qCodeTableAccountProp, &dm.qQuery2})
        EXPECT_TRUE(free->SQL().empty());
}

TEST_F(FormDataDMTest, InsertedFormsGetTheirOwnIDsAndReadBackWhole) {
    // An empty table gives 0 and not an error.
    EXPECT_EQ(FormDataDM->QueryMaxFormID(), 0);
    // Both calls pass the same values, so only the ID tells the two rows apart. Nothing requires
    // file names or GUIDs to be unique.
    const int first = AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "a.vfd");
    const int second = AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "a.vfd");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(FormDataDM->QueryMaxFormID(), 2);

    std::unique_ptr<TVexaFormMD> form = FormDataDM->QueryForm(first);
    EXPECT_EQ(form->ID, 1);
    EXPECT_EQ(form->GUID, "GUIDa.vfd");
    EXPECT_EQ(form->FormType, 2);
    EXPECT_EQ(form->URL, "a.vfd");
    EXPECT_DOUBLE_EQ(form->BizDateBegin, EncodeDate(2019, 1, 1));
    // The half is a time of day, noon, and must survive storing along with the date.
    EXPECT_DOUBLE_EQ(form->CreateDate, 45000.5);
    FormDataDM->UpdateFormSBBH(first, "SB001");
    FormDataDM->UpdateFormMemo(first, "备注");
    FormDataDM->UpdateFormModifiedDate(first, 45100.25);
    FormDataDM->UpdateFormBizDate(first, EncodeDate(2019, 4, 1), EncodeDate(2019, 6, 30));
    // The record is a copy taken when it was queried, so the form has to be read again to see the
    // updates.
    form = FormDataDM->QueryForm(first);
    EXPECT_EQ(form->SBBH, "SB001");
    EXPECT_EQ(form->Memo, "备注");
    EXPECT_DOUBLE_EQ(form->ModifiedDate, 45100.25);
    EXPECT_DOUBLE_EQ(form->BizDateEnd, EncodeDate(2019, 6, 30));
    // The sqlite3 tool reads what the store wrote.
    EXPECT_EQ(Sqlite("SELECT URL || '|' || SBBH || '|' || Memo FROM Form WHERE ID = 1"),
              "a.vfd|SB001|备注");

    // A missing row gives an empty record, not null.
    form = FormDataDM->QueryForm(99);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ID, 0);
    EXPECT_TRUE(form->URL.empty());

    // Both forms share one GUID. The first goes by ID, which leaves the second for the deletion by
    // GUID, and the table ends up empty.
    FormDataDM->DeleteForm(first);
    FormDataDM->DeleteFomrByGuid("GUIDa.vfd");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");
}

TEST_F(FormDataDMTest, FormUrlsAreBareFileNamesInTheAccountFolder) {
    // The names cover a parent folder, an absolute path, a subfolder, the two dot names and a
    // backslash. The count below shows that the refusal comes before a row is written.
    for (const char* url : {"../x.vfd", "/etc/passwd", "sub/a.vfd", "..", ".", "a\\b.vfd"})
        EXPECT_THROW(AddForm(2, 1, 2, url), TVexaException) << url;
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");

    const int good = AddForm(2, 1, 2, "good.vfd");
    // The path is built from the data folder, the account ID and the stored file name.
    EXPECT_EQ(FormDataDM->QueryFormDataPath(1, good), root_.string() + "/data/1/good.vfd");
    // Rows written by other means (an old backup, another tool) never lead out of the folder.
    dm_->Execute("UPDATE Form SET URL = '../../escape.vfd' WHERE ID = 1");
    // On reading, such a name gives an empty path instead of the exception raised on inserting. A
    // form that does not exist gives the same empty result.
    EXPECT_EQ(FormDataDM->QueryFormDataPath(1, good), "");
    EXPECT_EQ(FormDataDM->QueryFormDataPath(1, 99), "");

    // a form without a file yet has no data path
    const int fileless = AddForm(2, 1, 2, "");
    EXPECT_EQ(FormDataDM->QueryFormDataPath(1, fileless), "");
}

TEST_F(FormDataDMTest, FormListOfAnAccountByCategoryAndSubCategory) {
    // The forms get IDs 1 to 4. Form 3 belongs to the FIN category and form 4 to account 2, so
    // neither may appear in a TAX list of account 1.
    AddForm(1, EncodeDate(2019, 1, 1), EncodeDate(2019, 12, 31), "nd.vfd", 1, "Y");
    AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "jd.vfd");
    AddForm(4, EncodeDate(2019, 1, 1), EncodeDate(2019, 1, 31), "bs.vfd", 1, "M");
    AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "other.vfd", 2);

    // Field names are found without regard to case, and the walk leaves the data set at its end.
    auto ids = [](dataset::TQuery& query) {
        std::string text;
        for (query.First(); !query.Eof(); query.Next())
            text += (text.empty() ? "" : ",") + query.FieldByName("id").AsString();
        return text;
    };
    // The result is not a row count: it is 0 although two forms are found. The rows are left in
    // qFormByGather, and the period types are opened along with them. An empty subcategory means
    // no limit.
    EXPECT_EQ(FormDataDM->QueryFormByGather(1, "TAX", ""), 0);
    EXPECT_TRUE(FormDataDM->qBizDateType.Active());
    EXPECT_EQ(ids(FormDataDM->qFormByGather), "2,1");
    // No form has a response yet, so each one shows the status of a form not submitted.
    for (FormDataDM->qFormByGather.First(); !FormDataDM->qFormByGather.Eof();
         FormDataDM->qFormByGather.Next())
        EXPECT_EQ(FormDataDM->qFormByGather.FieldByName("FormStatus").AsString(), "未申报");
    FormDataDM->QueryFormByGather(1, "TAX", "JD");
    EXPECT_EQ(ids(FormDataDM->qFormByGather), "2");
    // The walk in ids has reached the end, and the field still reads the last row, here the only
    // one.
    EXPECT_EQ(FormDataDM->qFormByGather.FieldByName("Description").AsString(), "季度预缴");
    // A hostile text is only ever a value.
    FormDataDM->QueryFormByGather(1, "TAX' OR '1'='1", "");
    EXPECT_TRUE(FormDataDM->qFormByGather.IsEmpty());

    // The ID list ignores categories, so the FIN form is in it; only the other account's form is
    // missing.
    EXPECT_EQ(FormDataDM->QueryFormIDs(1), (TVexaFormIDs{1, 2, 3}));
    EXPECT_TRUE(FormDataDM->QueryFormIDs(7).empty());
    // The results of this call and the next are left in public queries. In the second call, 1 is
    // the account and the form and its type are both number 2.
    FormDataDM->FilterForm(1, 2);
    EXPECT_EQ(FormDataDM->qQueryForm.RecordCount(), 1);
    FormDataDM->QueryFormDetailByGather(1, 2, 2);
    EXPECT_EQ(FormDataDM->qFormDetailByGather.RecordCount(), 1);
}

TEST_F(FormDataDMTest, FormTypesByCategorySubCategoryAndBusinessCode) {
    // The map is ordered by type ID, so the text shows both which types were found and which ID
    // each one has.
    auto keys = [](const TVexaFormTypeMap& map) {
        std::string text;
        for (const auto& [id, type] : map)
            text += (text.empty() ? "" : ",") + std::to_string(id) + type->Name;
        return text;
    };
    // Without a category the subcategory is ignored: JD is given, yet all four types come back.
    EXPECT_EQ(keys(FormDataDM->QueryFormType("", "JD", nullptr)),
              "1TAX_ND,2TAX_JD,3TAX_JD2,4FIN_BS");
    EXPECT_EQ(keys(FormDataDM->QueryFormType("TAX", "JD", nullptr)), "2TAX_JD,3TAX_JD2");
    const std::vector<std::string> codes{"A", "B"};
    // Both limits apply. TAX_JD2 drops out because its code is C, and FIN_BS, which has code A,
    // because of its category.
    EXPECT_EQ(keys(FormDataDM->QueryFormType("TAX", "", &codes)), "1TAX_ND,2TAX_JD");

    // The list is ordered by SortID, unlike the map: TAX_JD has 1, TAX_JD2 has 2 and TAX_ND has 3.
    TVexaFormTypeList list = FormDataDM->QueryFormTypeList("TAX", "", nullptr);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->Name, "TAX_JD");
    EXPECT_EQ(list[2]->Name, "TAX_ND");
    EXPECT_EQ(list[2]->FtConfig, "1101");
    EXPECT_TRUE(list[2]->SupportOnlineSubmit());

    EXPECT_EQ(FormDataDM->QueryFormTypeIDByName("TAX_JD2"), 3);
    // Unknown types are no error: the ID lookup gives 0, the name lookup an empty text, and the
    // record lookup an empty record with ID 0 that can be read without a null check.
    EXPECT_EQ(FormDataDM->QueryFormTypeIDByName("none"), 0);
    EXPECT_EQ(FormDataDM->QueryFormTemplateURL("TAX_ND"), "nd.xls");
    EXPECT_EQ(FormDataDM->QueryFormTypeNameByID(4), "FIN_BS");
    EXPECT_EQ(FormDataDM->QueryFormTypeNameByID(40), "");
    EXPECT_EQ(FormDataDM->QueryFormTypeByID(40)->ID, 0);
    EXPECT_EQ(FormDataDM->QueryFormTypeByName("TAX_ND")->PzzlDm, "P1");
    EXPECT_TRUE(FormDataDM->CheckFormTypeExist("FIN", "", "FIN_BS"));
    // All three parts must fit the same row; FIN_BS exists, but not under TAX and ND.
    EXPECT_FALSE(FormDataDM->CheckFormTypeExist("TAX", "ND", "FIN_BS"));
}

TEST_F(FormDataDMTest, FormsOfAYearAndEarlierPeriods) {
    // The forms get IDs 1 to 4, one in 2018, two in 2019 and one in 2020. The last has type 3,
    // which is still in subcategory JD.
    AddForm(2, EncodeDate(2018, 12, 1), EncodeDate(2018, 12, 31), "dec.vfd");
    AddForm(2, EncodeDate(2019, 1, 1), EncodeDate(2019, 3, 31), "q1.vfd");
    AddForm(2, EncodeDate(2019, 4, 1), EncodeDate(2019, 6, 30), "q2.vfd");
    AddForm(3, EncodeDate(2020, 1, 1), EncodeDate(2020, 3, 31), "y2020.vfd");

    auto ids = [](const TVexaFormMap& map) {
        std::string text;
        for (const auto& [id, form] : map)
            text += (text.empty() ? "" : ",") + std::to_string(id);
        return text;
    };
    // The year keeps forms 2 and 3. A year of 0 with no dates turns the limit off, and all four
    // are returned.
    EXPECT_EQ(ids(FormDataDM->QueryFormByAccoutAndCategory(1, "TAX", "", 2019, 0, 0)), "2,3");
    EXPECT_EQ(ids(FormDataDM->QueryFormByAccoutAndCategory(1, "TAX", "", 0, 0, 0)), "1,2,3,4");
    // Given dates replace the year: form 1 lies in 2018 and is returned although 2019 is asked
    // for. Form 3 begins on the last day of the range but runs beyond it, and is left out.
    EXPECT_EQ(ids(FormDataDM->QueryFormByAccoutAndCategory(
                  1, "TAX", "JD", 2019, EncodeDate(2018, 12, 1), EncodeDate(2019, 4, 1))),
              "1,2");
    EXPECT_TRUE(FormDataDM->QueryFormByAccoutAndCategory(2, "TAX", "", 0, 0, 0).empty());

    // The latest earlier form counts only within the same calendar year.
    EXPECT_EQ(FormDataDM->QueryPreFormURL(1, 2, EncodeDate(2019, 1, 1)), "");
    EXPECT_EQ(FormDataDM->QueryPreFormURL(1, 2, EncodeDate(2019, 7, 1)), "q2.vfd");
    // With 1 as the last argument both earlier forms of 2019 are given, the older first; with 0
    // only the latest. The 2018 form is in neither.
    EXPECT_EQ(FormDataDM->QueryPreFormURL2(1, 2, EncodeDate(2019, 7, 1), 1),
              (std::vector<std::string>{"q1.vfd", "q2.vfd"}));
    EXPECT_EQ(FormDataDM->QueryPreFormURL2(1, 2, EncodeDate(2019, 7, 1), 0),
              (std::vector<std::string>{"q2.vfd"}));
    // This form of the call takes the type's name and a whole period, and both ends must match:
    // one day less at the end finds nothing.
    EXPECT_EQ(
        FormDataDM->QueryPreFormURL(1, "TAX_JD", EncodeDate(2019, 4, 1), EncodeDate(2019, 6, 30)),
        "q2.vfd");
    EXPECT_EQ(
        FormDataDM->QueryPreFormURL(1, "TAX_JD", EncodeDate(2019, 4, 1), EncodeDate(2019, 6, 29)),
        "");

    // The date is also an output. 1 May lies in the second-quarter form, so the call gives -1 and
    // moves the date to that form's begin, 1 April. With period type Y there is no such form, and
    // the call gives 0 and leaves the date alone.
    rtl::TDateTime date = EncodeDate(2019, 5, 1);
    EXPECT_EQ(FormDataDM->checkForm(1, 2, "Q", date), -1);
    EXPECT_DOUBLE_EQ(date, EncodeDate(2019, 4, 1));
    rtl::TDateTime untouched = EncodeDate(2019, 5, 1);
    EXPECT_EQ(FormDataDM->checkForm(1, 2, "Y", untouched), 0);
    EXPECT_DOUBLE_EQ(untouched, EncodeDate(2019, 5, 1));
    rtl::TDateTime inside = EncodeDate(2019, 2, 1);
    // Without a period type, a date inside a stored period gives 1, not the -1 seen above.
    EXPECT_EQ(FormDataDM->checkForm(1, 2, inside), 1);
    // The added 0.75 is 18 hours, so the date passed is later than the midnight at which the
    // first-quarter form begins.
    EXPECT_EQ(FormDataDM->QueryFormByWhere(1, 2, "Q", EncodeDate(2019, 1, 1) + 0.75), 2);
}

TEST_F(FormDataDMTest, ResponsesGetTheirOwnIDs) {
    const int form = AddForm(2, 1, 2, "a.vfd");
    EXPECT_EQ(FormDataDM->QueryMaxResponseID(), 0);
    EXPECT_EQ(FormDataDM->InsertFormResponse(form, 45000.5, 0), 1);
    EXPECT_EQ(FormDataDM->InsertFormResponse(form, 45001.5, 0), 2);
    // The result 2 is not the ID of the response read below, which is row 1. The check joins its
    // columns without a separator: 77, 3, E1 and the message.
    EXPECT_EQ(FormDataDM->UpdateFormResponse(1, 0, 77, 45002.0, 3, "E1", "失败"), 2);
    EXPECT_EQ(
        Sqlite("SELECT ServerID || State || ErrCode || ErrMessage FROM FormResponse WHERE ID = 1"),
        "773E1失败");
    FormDataDM->FilterForm(1, 2);
    // The form has two responses, and the later submission date, 45001.5, counts. The date 45002.0
    // passed to the update is not taken for a submission.
    EXPECT_DOUBLE_EQ(FormDataDM->qQueryForm.FieldByName("LatestSubmitDate").AsFloat(), 45001.5);
}

TEST_F(FormDataDMTest, DatabaseWithoutSBBHAndMemoReadsThemEmpty) {
    AddForm(2, 1, 2, "a.vfd");
    // The columns are removed only after the form is stored, so the row is an ordinary one and
    // just the reading has to cope with their absence.
    dm_->Execute("ALTER TABLE Form DROP COLUMN SBBH");
    dm_->Execute("ALTER TABLE Form DROP COLUMN Memo");
    std::unique_ptr<TVexaFormMD> form = FormDataDM->QueryForm(1);
    EXPECT_EQ(form->ID, 1);
    EXPECT_EQ(form->SBBH, "");
    EXPECT_EQ(form->Memo, "");
}

TEST_F(FormDataDMTest, FileBytesTravelAsBase64) {
    const std::string path = (root_ / "data" / "blob.bin").string();
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. Three single bytes and the three UTF-8 bytes of the character make 6.
    const std::string bytes("\x00\x01\xff中", 6);
    rtl::WriteFileAtomically(path, bytes);
    const std::string text = FormDataDM->FileStreamToString(path);
    // Base64 turns three bytes into four characters, so 6 bytes fill two groups exactly and need
    // no padding.
    EXPECT_EQ(text.find('='), std::string::npos);
    EXPECT_EQ(FormDataDM->FileStreamToString(""), "");
    const std::string copy = (root_ / "data" / "copy.bin").string();
    // The target already exists with other content, so the write must replace it whole and not
    // append to it.
    rtl::WriteFileAtomically(copy, "old");
    EXPECT_TRUE(FormDataDM->StreamStringToFile(text, copy));
    EXPECT_EQ(rtl::ReadFileBytes(copy), bytes);
}

} // namespace
