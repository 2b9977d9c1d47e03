// The regional account manager's rows, rules, saving and initial-data import and export.
#include "edition/common/unitAccountManagerKVN.h"

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "core/windows/unitVexaCommon.h"
#include "core/xml/XUtils.h"
#include "edition/common/EditionMessages.h"
#include "edition/common/unitEditionVariant.h"
#include "edition/common/unitInitialData.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vexa {

namespace {

constexpr const char* ImportCaption = "导入数据";

// The grid's form of a stored value.
std::string ShownValue(const TAccountPropRow& row, const std::string& stored) {
    if (row.IsCheckBox())
        return stored == "1" ? "1" : "0";
    // The grid shows percent while storage holds the fraction: "0.25" is shown as 25.
    // PropValueText does the reverse on saving, so the two must change together.
    if (row.IsPercentage())
        return stored.empty() ? "0" : rtl::FloatToStr(rtl::StrToFloat(stored) * 100);
    return stored;
}

} // namespace

// "TAX_QYSDSND_ZSFS" gives "ZSFS". Only the first two underscores separate, so later ones stay in
// the result, and a name with fewer than two comes back whole.
std::string TAccountPropRow::PropName() const {
    std::size_t first = Name.find('_');
    std::size_t second = first == std::string::npos ? first : Name.find('_', first + 1);
    return second == std::string::npos ? Name : Name.substr(second + 1);
}

// The caption is the only record of this rule: adding or removing the "(*)" at its end, as
// SynEditorRowItem does, changes whether ValidateData demands a value.
bool TAccountPropRow::Required() const {
    return Caption.size() >= 3 && Caption.compare(Caption.size() - 3, 3, "(*)") == 0;
}

void SaveEditionSwitch(int AccountID) {
    // Only the value "2" in the file switches this on; a missing file entry or any other value
    // stores "0".
    const bool plus = ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM",
                                  "KORVANPLUSFUNC", "") == "2";
    VexaAccountHelper->SaveAccountProp(AccountID, "TAX", "QYSDSND", "KORVANPLUSFUNC",
                                       plus ? "1" : "0");
}

TAccountManagerKVN::TAccountManagerKVN() = default;
TAccountManagerKVN::~TAccountManagerKVN() = default;

// ---- the grid --------------------------------------------------------------------------------

void TAccountManagerKVN::LoadData() {
    const int id = IsNewAccount ? -1 : AccountID;
    Rows.clear();
    // LoadAccountProps appends to both lists, so they are emptied before the two calls. QYSDSND
    // comes second, and its closing pass then finds the rows of both groups.
    SykjzdLabels.clear();
    LoadAccountProps(id, "TAX", "INFO");
    LoadAccountProps(id, "TAX", "QYSDSND");
    PasswordEdited = false;
    if (IsNewAccount) {
        LoginName.clear();
        Password.clear();
        return;
    }
    LoginName = VexaAccountHelper->QueryAccountTaxPayerLoginName(AccountID);
    // The real password is not loaded. The placeholder only fills the field, and PasswordEdited
    // being false tells StoredPassword to ignore it.
    Password = PasswordPlaceholder;
    // For an existing account the name and the taxpayer ID come from the account record and
    // replace whatever the property query delivered.
    if (TAccountPropRow* name = FindRow("TAX_INFO_NSRMC"))
        name->Value = VexaAccountHelper->QueryAccountFullName(AccountID);
    if (TAccountPropRow* number = FindRow("TAX_INFO_NSRSBH"))
        number->Value = VexaAccountHelper->QueryAccountTaxPayerID(AccountID);
}

void TAccountManagerKVN::LoadAccountProps(int ForAccountID, const std::string& Category,
                                          const std::string& SubCategory) {
    TAccountPropRow category;
    category.Name = SubCategory;
    category.IsCategory = true;
    category.Caption = SubCategory == "INFO" ? "企业基本信息" : "征收管理信息";
    Rows.push_back(category);
    std::unique_ptr<TStringList> defs =
        VexaAccountHelper->QueryAccountPropsWithDef(ForAccountID, Category, SubCategory);
    for (const TStringList::TEntry& entry : defs->Entries()) {
        // The cast is unchecked: each entry must carry a TVexaAccoutPropDef. The row copies what
        // it needs, since the list is freed at the end of this method.
        const auto& def = static_cast<const TVexaAccoutPropDef&>(*entry.Object);
        TAccountPropRow row;
        row.Name = def.Category + "_" + def.SubCategory + "_" + def.Name;
        row.Caption = def.Label + (def.Required ? "(*)" : "");
        row.Hint = def.Description;
        row.Editable = def.Editable;
        row.EditType = def.EditType;
        row.CodeTable = def.CodeTable;
        if (!row.CodeTable.empty())
            for (const auto& [code, description] : VexaMiscHelper->PrepareCodeTable(row.CodeTable))
                row.Items.emplace_back(code, description);
        // The labels are kept apart in code table order, because SynSYKJZDItem empties the row's
        // items and rebuilds them from here.
        if (row.Name == "TAX_QYSDSND_SYKJZD")
            for (const auto& item : row.Items)
                SykjzdLabels.push_back(item.second);
        row.Value = ShownValue(row, def.DefaultValue);
        row.Style = row.Required() && row.Value->empty() ? TRowStyle::Required : TRowStyle::Default;
        Rows.push_back(std::move(row));
    }
    // Rules run only once the rows are complete, as they reach other rows by name. They go from
    // top to bottom, so where two rules set the same row, such as HDSE from ZSFS and from HDFS,
    // the lower row decides.
    for (std::size_t i = 0; i < Rows.size(); ++i)
        DoComBoxChangeChange(Rows[i]);
}

// The result points into Rows and becomes invalid when rows are added or cleared. Callers must
// expect nullptr, as a property definition may be absent.
TAccountPropRow* TAccountManagerKVN::FindRow(const std::string& Name) {
    for (TAccountPropRow& row : Rows)
        if (!row.IsCategory && row.Name == Name)
            return &row;
    return nullptr;
}

// The short name ignores the group, so if both groups have a property of that name the first row
// in the grid is returned, which is the one from INFO.
TAccountPropRow* TAccountManagerKVN::GetEditorRow(const std::string& Name) {
    for (TAccountPropRow& row : Rows)
        if (!row.IsCategory && row.PropName() == Name)
            return &row;
    return nullptr;
}

std::string TAccountManagerKVN::RowText(const std::string& PropName) {
    TAccountPropRow* row = FindRow("TAX_QYSDSND_" + PropName);
    return row && row->Value ? *row->Value : "";
}

// Codes compare as text; an empty value differs from every code.
bool TAccountManagerKVN::Is(const std::string& PropName, const std::string& Code) {
    TAccountPropRow* row = FindRow("TAX_QYSDSND_" + PropName);
    return row && row->Value && !row->Value->empty() && *row->Value == Code;
}

void TAccountManagerKVN::Enable(const std::string& PropName, bool Enabled) {
    if (TAccountPropRow* row = FindRow("TAX_QYSDSND_" + PropName))
        EnableEditorRow(*row, Enabled);
}

// Disabling overwrites the value: "0" for a currency, the first code for a list, otherwise "".
// Enabling does not bring the old value back, and it sets the default style even on a required
// row, so a caller that wants the required style must set it afterwards.
void TAccountManagerKVN::EnableEditorRow(TAccountPropRow& Row, bool Enabled) {
    Row.Editable = Enabled;
    Row.Style = Enabled ? TRowStyle::Default : TRowStyle::Disabled;
    if (Enabled)
        return;
    if (Row.IsCurrency())
        Row.Value = "0";
    else if (Row.IsList())
        Row.Value = Row.Items.empty() ? "" : Row.Items.front().first;
    else
        Row.Value = "";
}

void TAccountManagerKVN::DoComBoxChangeChange(const TAccountPropRow& Row) {
    if (Row.IsCategory || Row.Name.rfind("TAX_QYSDSND_", 0) != 0)
        return;
    const std::string name = Row.PropName();
    if (name == "ZSFS") {
        // With "2" HDFS, HDSE and YSSDL open and YJFS is reset; with any other value, an empty one
        // included, it is the other way round.
        const bool assessed = Is("ZSFS", "2");
        Enable("HDFS", assessed);
        Enable("HDSE", assessed);
        Enable("YSSDL", assessed);
        Enable("YJFS", !assessed);
    } else if (name == "HDFS") {
        // HDSE and YSSDL exclude each other: "1" or "2" opens HDSE and resets YSSDL, any other
        // value does the opposite.
        const bool amount = Is("HDFS", "1") || Is("HDFS", "2");
        Enable("HDSE", amount);
        Enable("YSSDL", !amount);
    } else if (name == "QYLX") {
        Enable("BYKCJSFF", Is("QYLX", "3"));
        SynSYKJZDItem(RowText("QYLX"));
    } else if (name == "QYSDSBS") {
        // An empty mark differs from "0", so it leaves HJBZ and NDJDYJBL open, yet it is neither
        // "1" nor "2" and closes KDQSSZYQY.
        const bool collected = !Is("QYSDSBS", "0");
        Enable("HJBZ", collected);
        Enable("NDJDYJBL", collected);
        const bool local = Is("QYSDSBS", "1") || Is("QYSDSBS", "2");
        Enable("KDQSSZYQY", local);
        TAccountPropRow* cross = FindRow("TAX_QYSDSND_KDQSSZYQY");
        // This follows the Enable call because that call resets the style. A closed row is forced
        // to "0" whatever its list starts with; an open one without a choice is marked as
        // required.
        if (cross && Edition().CrossRegionRowFollowsTaxMark) {
            if (!local)
                cross->Value = "0";
            else if (cross->Value && !cross->Value->empty())
                cross->Style = TRowStyle::Default;
            else
                cross->Style = RowText("QYSDSBS") > "0" ? TRowStyle::Required : TRowStyle::Default;
        }
    } else if (name == "KDQSSZYQY") {
        // For a QYSDSBS of "1" or "2" the two rows open only when KDQSSZYQY is not "0". For "0"
        // they stay closed, and for another mark such as "3" they are open whatever KDQSSZYQY
        // holds.
        const bool on = !Is("QYSDSBS", "0") &&
                        (!Is("KDQSSZYQY", "0") || (!Is("QYSDSBS", "1") && !Is("QYSDSBS", "2")));
        Enable("HJBZ", on);
        Enable("NDJDYJBL", on);
    }
}

void TAccountManagerKVN::SynSYKJZDItem(const std::string& QYLX) {
    TAccountPropRow* row = FindRow("TAX_QYSDSND_SYKJZD");
    if (!row)
        return;
    // Anything that is not a number becomes -1, which is then compared with the rule's range like
    // a real code.
    const int current = rtl::StrToIntDef(row->Value.value_or(""), -1);
    row->Items.clear();
    // The list has already been emptied, so an enterprise type without a rule leaves the row
    // without items but with its value.
    for (const TSykjzdRule& rule : Edition().SykjzdRules) {
        if (QYLX != rule.EnterpriseType)
            continue;
        for (int code : rule.Codes) {
            // Codes count from 1 and labels from 0: code 3 takes SykjzdLabels[2]. A code without a
            // label is still offered, with an empty text.
            const auto k = static_cast<std::size_t>(code - 1);
            row->Items.emplace_back(std::to_string(code),
                                    k < SykjzdLabels.size() ? SykjzdLabels[k] : "");
        }
        // Both ends of the range are kept: with 2 to 4, a current 4 stays and a 5 is replaced by
        // the rule's fallback.
        if (current < rule.KeepFrom || current > rule.KeepTo)
            row->Value = rule.Otherwise;
    }
}

void TAccountManagerKVN::IniVGrid() {
    // The rules run from the top down to the ZSFS row, that row included; those of rows below it
    // are not run here.
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        DoComBoxChangeChange(Rows[i]);
        if (Rows[i].Name == "TAX_QYSDSND_ZSFS")
            break;
    }
}

void TAccountManagerKVN::EditValue(TAccountPropRow& Row, std::optional<std::string> Value) {
    // Row has to be the element of Rows itself, since the rules read values back by name and would
    // miss a change to a copy. The cross-region row is updated before the rules run, so they
    // already see its cleared value when they choose its style.
    Row.Value = std::move(Value);
    OnVerticalGridEditValueChanged(Row);
    if (Row.IsList())
        DoComBoxChangeChange(Row);
}

void TAccountManagerKVN::OnVerticalGridEditValueChanged(TAccountPropRow& Row) {
    const bool empty = !Row.Value || Row.Value->empty();
    Row.Style = Row.Required() && empty ? TRowStyle::Required : TRowStyle::Default;
    SynEditorRowItem(Row);
}

void TAccountManagerKVN::SynEditorRowItem(const TAccountPropRow& Row) {
    // Only an edit of the tax mark decides about the cross-region row: an edit of any other
    // row must not throw away what was chosen there.
    if (!Edition().CrossRegionRowFollowsTaxMark || Row.Name != "TAX_QYSDSND_QYSDSBS")
        return;
    TAccountPropRow* cross = FindRow("TAX_QYSDSND_KDQSSZYQY");
    if (!cross)
        return;
    // This is a text comparison: "1" and "2" lie above "0", while an empty mark does not and is
    // treated like "0".
    if (Row.Value.value_or("") > "0") {
        // The test keeps a second "(*)" from being added when the mark goes from "1" to "2". The
        // value is cleared either way, so the choice has to be made again for the new mark.
        if (!cross->Required())
            cross->Caption += "(*)";
        cross->Value = "";
        return;
    }
    if (cross->Required())
        cross->Caption.resize(cross->Caption.size() - 3);
    cross->Value = "0";
    cross->Style = TRowStyle::Default;
}

std::string TAccountManagerKVN::PropValueText(const TAccountPropRow& Row) {
    const std::string value = Row.Value.value_or("");
    if (Row.IsCheckBox())
        return value == "1" ? "1" : "0";
    // Turns the shown 25 back into "0.25"; both saving and exporting go through here, so a file
    // carries stored values, not shown ones.
    if (Row.IsPercentage())
        return value.empty() ? "0" : rtl::FloatToStr(rtl::StrToFloat(value) / 100);
    return value;
}

// ---- saving ----------------------------------------------------------------------------------

void TAccountManagerKVN::SaveAccountProps(int ForAccountID) {
    for (const TAccountPropRow& row : Rows) {
        // A row that was never set is skipped and its stored property stays as it is, whereas an
        // empty text is written.
        if (row.IsCategory || !row.Value)
            continue;
        // In "TAX_QYSDSND_ZSFS" the underscores are at 3 and 11, which gives "TAX", then the seven
        // characters from 4, "QYSDSND". LoadAccountProps builds row names with both underscores,
        // and this split depends on that.
        const std::size_t first = row.Name.find('_');
        const std::size_t second = row.Name.find('_', first + 1);
        VexaAccountHelper->SaveAccountProp(ForAccountID, row.Name.substr(0, first),
                                           row.Name.substr(first + 1, second - first - 1),
                                           row.PropName(), PropValueText(row));
    }
}

bool TAccountManagerKVN::ValidateData() const {
    for (const TAccountPropRow& row : Rows) {
        if (row.IsCategory || !row.Required())
            continue;
        // An unset value always fails, an empty text only in editions that ask for it. In the
        // SYKJZD row "0" counts as no choice. Disabled rows are not exempt.
        if (!row.Value || (Edition().EmptyTextFailsRequired && row.Value->empty()) ||
            (row.Name == "TAX_QYSDSND_SYKJZD" && *row.Value == "0"))
            return false;
    }
    return true;
}

bool TAccountManagerKVN::btnOKClick() {
    const TAccountPropRow* numberRow = FindRow("TAX_INFO_NSRSBH");
    const std::string number = numberRow ? numberRow->Value.value_or("") : "";
    if (numberRow) {
        // The length is counted in GBK bytes, so a Chinese character counts as two; 15 and 20
        // themselves are accepted. An unset value has length 0 and is refused.
        const std::size_t length = numberRow->Value ? rtl::Utf8ToGbk(number).size() : 0;
        if (length < 15 || length > 20) {
            ShowEditionMessage("纳税人识别号错误，长度必须大于等于15且小于等于20。", "数据检查",
                               MB_ICONWARNING);
            return false;
        }
    }
    const TAccountPropRow* nameRow = FindRow("TAX_INFO_NSRMC");
    const char* problem = nullptr;
    // Only the first problem found is shown. The later tests still matter, since ValidateData
    // looks only at rows marked as required and may accept empty text.
    if (!ValidateData())
        problem = "显示为红色的输入框为必填项，请填写后再保存。";
    else if (!nameRow || nameRow->Value.value_or("").empty())
        problem = "纳税人名称(中文)不能为空，请输入后再保存。";
    else if (number.empty())
        problem = "纳税人识别号不能为空，请输入后再保存。";
    if (problem) {
        ShowEditionMessage(problem, "帐号管理", MB_ICONWARNING);
        return false;
    }
    // A negative result means that nobody has this ID. When editing, finding the account itself is
    // no conflict, otherwise an unchanged ID could not be saved.
    const int owner = VexaAccountHelper->QueryAccountIDByTPID(number);
    if (owner >= 0 && (IsNewAccount || owner != AccountID)) {
        ShowEditionMessage("本系统已存在纳税人识别号为【" + number +
                               "】的企业，纳税人识别号必须唯一，请修改后再保存。",
                           "帐号管理", MB_ICONWARNING);
        return false;
    }
    if (!SaveData())
        return false;
    ShowEditionMessage("保存企业信息成功，企业信息设置将作为下次创建报表的默认值。", "帐号管理",
                       MB_ICONINFORMATION);
    return true;
}

std::string TAccountManagerKVN::StoredPassword() {
    // An untouched password goes back exactly as it was read, so it is not encrypted again and the
    // placeholder is not stored. An edited but empty one clears the password.
    if (!PasswordEdited)
        return IsNewAccount ? std::string() : VexaAccountHelper->QueryAccountTaxPayerPWD(AccountID);
    return Password.empty() ? std::string() : TVexaAccountHelper::EncryptPassword(Password);
}

bool TAccountManagerKVN::SaveData() {
    const TAccountPropRow* nameRow = FindRow("TAX_INFO_NSRMC");
    const TAccountPropRow* numberRow = FindRow("TAX_INFO_NSRSBH");
    const std::string name = nameRow ? nameRow->Value.value_or("") : "";
    const std::string number = numberRow ? numberRow->Value.value_or("") : "";
    const std::string login = rtl::Trim(LoginName);
    // A second account under one taxpayer ID would make every lookup by that ID find the
    // first and write into it.
    if (IsNewAccount && VexaAccountHelper->QueryAccountIDByTPID(number) >= 0) {
        ShowEditionMessage("本系统已存在纳税人识别号为【" + number +
                               "】的企业，纳税人识别号必须唯一，请修改后再保存。",
                           "帐号管理", MB_ICONWARNING);
        return false;
    }
    // Both fields change before the commit, so their old values are kept for the way back: after a
    // rollback the object must not refer to an account that was never stored.
    const int savedID = AccountID;
    const bool savedNew = IsNewAccount;
    const std::vector<std::string> tables = {"Account", "AccountProp", "UserAccount"};
    try {
        VexaDM->StartTransaction(&tables);
        const std::string password = StoredPassword();
        if (!IsNewAccount) {
            VexaAccountHelper->UpdateAccount(AccountID, name, number, password, login, "0");
        } else {
            // An ID below 1 means that no account was created; the transaction is ended here
            // because this return does not pass through the handler below.
            const int id = VexaAccountHelper->InsertAccount(name, number, password, login, "0");
            if (id < 1) {
                VexaDM->Rollback();
                return false;
            }
            // The new ID has to be in place before the properties are saved, as they are written
            // under AccountID.
            AccountID = id;
            VexaAccountHelper->LinkUserAccount(VexaGlobals->CurrentUserID, id);
        }
        SaveAccountProps(AccountID);
        IsNewAccount = false;
        VexaDM->Commit(true);
        // The imported document is stored only after the commit, when the account exists. If this
        // step throws, pending_ is still set and the next save tries it again.
        if (pending_) {
            StoreInitialData(AccountID, *pending_);
            pending_.reset();
        }
        if (AccountID > 0 && Edition().WritesEditionSwitch)
            SaveEditionSwitch(AccountID);
        return true;
    } catch (const std::exception&) {
        // The old ID and state return only when a transaction was still open. After a completed
        // commit the account exists, so the object keeps its new ID and a repeated save updates it
        // instead of inserting another.
        if (VexaDM->GetInTransaction()) {
            VexaDM->Rollback();
            AccountID = savedID;
            IsNewAccount = savedNew;
        }
        ShowEditionMessage("保存企业信息失败，请检查企业信息是否有效。", "企业信息", MB_ICONERROR);
        return false;
    }
}

// ---- initial data ----------------------------------------------------------------------------

bool TAccountManagerKVN::input(const std::string& FileName) {
    std::unique_ptr<TXmlDDocument> document;
    try {
        document = ParseInitialData(rtl::ReadFileBytes(FileName));
    } catch (const rtl::EInOutError&) {
        // An unreadable file is as useless as a malformed one.
    }
    if (!document) {
        ShowEditionMessage("导入企业初始化数据失败，文件格式无效！", ImportCaption, MB_ICONERROR);
        return false;
    }
    if (!input(*document))
        return false;
    // The document is kept only once its values have reached the rows; SaveData later stores it
    // for the account and releases it.
    pending_ = std::move(document);
    return true;
}

bool TAccountManagerKVN::inputFromXmlString(const std::string& Text) {
    TXmlDDocument document;
    // The document is local and does not become pending_, so a save after this call stores the
    // rows but no initial data from the text.
    document.LoadXML(Text);
    return input(document);
}

bool TAccountManagerKVN::input(const TXmlDDocument& Document) {
    TXmlDNode* tax = InitialDataTax(Document);
    if (!tax)
        return false;
    TXmlDNode* wssw = tax->SelectSingleNode("WSSW");
    TXmlDNode* login = wssw ? wssw->SelectSingleNode("LOGINNAME") : nullptr;
    // A document without a login name clears the field, unlike the rows below, which keep their
    // value when their element is missing.
    LoginName = login ? login->GetText() : "";
    for (const char* group : {"INFO", "QYSDSND"}) {
        TXmlDNode* node = tax->SelectSingleNode(group);
        for (TXmlDNode* child = node ? node->FirstChild() : nullptr; child;
             child = child->NextSibling) {
            // Text and comments between the elements are children too and have no property name.
            if (child->NodeType != XMLDNODE_ELEMENT)
                continue;
            // Group and element name together form the row name: NSRMC inside INFO fills
            // "TAX_INFO_NSRMC".
            TAccountPropRow* row = FindRow(std::string("TAX_") + group + "_" + child->NodeName);
            if (!row)
                continue; // a property without a row of its own
            const std::string text = child->GetText();
            if (row->IsCheckBox())
                row->Value = text == "1" ? "1" : "0";
            else if (row->IsPercentage())
                row->Value = rtl::FloatToStr(rtl::StrToFloat(text) * 100);
            else
                row->Value = text;
        }
    }
    // The values were set directly, without EditValue, so the dependent lists and rows are brought
    // in line here, after all of them are known.
    SynSYKJZDItem(RowText("QYLX"));
    IniVGrid();
    return true;
}

std::string TAccountManagerKVN::output() const {
    // The header says GBK although the string is still UTF-8; cxButton1Click converts it, and any
    // other user of this text must do so too.
    std::string text = "<?xml version=\"1.0\" encoding=\"GBK\" ?><root><head><service><replyCode>"
                       "0</replyCode><replyMsg></replyMsg></service></head><body><TAX><WSSW>"
                       "<LOGINNAME>" +
                       EncodeHtmlString(LoginName) + "</LOGINNAME></WSSW>";
    for (const char* group : {"INFO", "QYSDSND"}) {
        text += std::string("<") + group + ">";
        // The prefix selects the rows of one group. Unset rows are left out, so a later import
        // leaves those rows unchanged, while empty texts are exported as empty elements.
        const std::string prefix = std::string("TAX_") + group + "_";
        for (const TAccountPropRow& row : Rows)
            if (!row.IsCategory && row.Value && row.Name.rfind(prefix, 0) == 0)
                text += "<" + row.PropName() + ">" + EncodeHtmlString(PropValueText(row)) + "</" +
                        row.PropName() + ">\r\n";
        text += std::string("</") + group + ">";
    }
    return text + "</TAX></body></root>\r\n";
}

std::string TAccountManagerKVN::ExportFileName() const {
    // Searches by itself because FindRow is not const; a missing row and an unset value both give
    // "".
    auto value = [this](const char* name) {
        for (const TAccountPropRow& row : Rows)
            if (row.Name == name)
                return row.Value.value_or("");
        return std::string();
    };
    std::string name = value("TAX_INFO_NSRMC");
    const std::string number = value("TAX_INFO_NSRSBH");
    if (name.empty())
        name = "新建纳税人";
    // A name "A" with the number "123" gives "A(123).xml", and "A.xml" without a number. The whole
    // name passes through SafeFileName, since both parts are typed text.
    return SafeFileName(number.empty() ? name + ".xml" : name + "(" + number + ").xml");
}

bool TAccountManagerKVN::btnImportClick(const std::string& FileName) {
    bool imported = false;
    // Parsing and number conversion may throw; here that counts as a failed import like a false
    // result.
    try {
        imported = input(FileName);
    } catch (const std::exception&) {
        imported = false;
    }
    if (imported)
        ShowEditionMessage("导入数据成功", ImportCaption, MB_ICONINFORMATION);
    else
        ShowEditionMessage("导入数据失败", ImportCaption, MB_ICONERROR);
    return imported;
}

bool TAccountManagerKVN::cxButton1Click(const std::string& FileName) {
    // An empty name ends the command without a message.
    if (FileName.empty())
        return false;
    try {
        // The text is converted to GBK and encrypted before the write starts, so a failure in
        // either step leaves an existing file as it was.
        rtl::WriteFileAtomically(FileName, DESEncryptStream(Utf8ToXmlBytes(output(), "GBK"), true));
    } catch (const std::exception& e) {
        ShowEditionMessage(std::string("导出数据失败：") + e.what(), "导出数据", MB_ICONERROR);
        return false;
    }
    ShowEditionMessage("导出数据成功", "导出数据", MB_ICONINFORMATION);
    return true;
}

void TAccountManagerKVN::N1Click(const std::function<bool(std::string& Folder)>& RunImportWindow) {
    std::string folder;
    // The callback fills folder and returns true to go on; without a callback or with false
    // nothing is imported or removed.
    if (RunImportWindow && RunImportWindow(folder))
        ImportInitialDataFolder(folder);
}

void TAccountManagerKVN::ImportInitialDataFolder(const std::string& Folder) {
    int successes = 0, failures = 0;
    try {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(Folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        // The directory order is unspecified, so sorting makes the result repeatable: if two files
        // carry the same taxpayer ID, the first by path is stored and the second counts as a
        // failure.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // SaveData leaves the object on the account it just stored. Without this reset the
            // next file would update that account instead of creating its own, and LoadData clears
            // the values left by the previous file.
            IsNewAccount = true;
            AccountID = -1;
            LoadData();
            if (input(file.string()) && SaveData())
                ++successes;
            else
                ++failures;
        }
        // Three successes and one failure give two lines, one kind alone gives one, and a folder
        // without files gets the text for nothing imported.
        std::string text;
        if (successes > 0)
            text = "已成功导入" + std::to_string(successes) + "个纳税人的初始化数据！";
        if (failures > 0)
            text += (text.empty() ? "" : "\n") + std::string("导入") + std::to_string(failures) +
                    "个纳税人的初始化数据失败！";
        ShowEditionMessage(text.empty() ? "没有导入初始化数据" : text, ImportCaption,
                           MB_ICONINFORMATION);
    } catch (const std::exception&) {
        ShowEditionMessage("导入数据失败", ImportCaption, MB_ICONERROR);
    }
    // Runs after success and failure alike and deletes the regular files directly in Folder,
    // leaving subfolders alone. The folder must therefore hold only files that may disappear.
    // Errors are ignored, so a file that cannot be removed stays.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(Folder, ignored))
        if (entry.is_regular_file(ignored))
            fs::remove(entry.path(), ignored);
}

} // namespace vexa
