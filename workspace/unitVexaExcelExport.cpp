// The Excel export's walk over the cell map: keys in map order, each resolved to a column and
// rows of the form, its target in the template, and the rows written one by one.
#include "workspace/unitVexaExcelExport.h"

#include "core/domain/unitVexaFormData.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xls/XlsPatcher.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vexa {

namespace {

// Section names of the cell map, then the condition and the target option that ExportKey compares
// as exact text.
constexpr const char* CellLists = "CellLists";
constexpr const char* RowShifts = "目标开始行差额";
constexpr const char* NotEmpty = "不等于空";
constexpr const char* Pad = "补足位数";
// The form sheet whose "1" and "0" become "是" and "否".
constexpr const char* ChoiceSheet = "企业所得税年度纳税申报表填报表单";

constexpr const char* RefusedTypes[] = {"2012_TAX_QYSDSND_JMB", "2012_TAX_QYSDSJD_JMB",
                                        "2012_TAX_QYSDSYD_JMB", "TAX_QYSDSND_FJMB",
                                        "TAX_QYSDSJD_FJMB",     "TAX_QYSDSYD_FJMB"};
constexpr const char* PromptedTypes[] = {"TAX_QYSDSND_2014_JMA", "TAX_QYSDSND_2017_JMA",
                                         "TAX_QYSDSND_2018_JMA"};

bool OneOf(const std::string& type, const auto& list) {
    return std::find(std::begin(list), std::end(list), type) != std::end(list);
}

} // namespace

const char* const BClassExportRefusal =
    "目前软件暂不支持导出B类申报表文件，如需前往办税大厅窗口申报，请打印B类申报表并加盖"
    "公司公章后，递交窗口工作人员手工录入B类申报表。";

bool IsBClassReturn(const std::string& FormTypeName) {
    return OneOf(FormTypeName, RefusedTypes);
}

bool HasExportPrompts(const std::string& FormTypeName) {
    return OneOf(FormTypeName, PromptedTypes);
}

namespace {

// The 2014 type is prompted like the other two but gets no proposed name; the dialog callback then
// receives an empty string.
std::string ProposedName(const std::string& type) {
    if (type == "TAX_QYSDSND_2017_JMA")
        return "TAX_SB_287_EXCEL_SDSCZZSNB_V1.0.xls";
    if (type == "TAX_QYSDSND_2018_JMA")
        return "TAX_SB_287_EXCEL_SDSCZZSNB_2018_V1.0.xls";
    return "";
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "是1" has four bytes
// but counts as 2.
std::size_t CharacterCount(const std::string& utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A lookup that found nothing: the export stops with the message of step "any error".
[[noreturn]] void Missing(const std::string& what) {
    // Export catches this, reports it with the current key when interactive, and writes no file.
    throw std::runtime_error(what);
}

// Where a key's values come from: a page, a column and the first and last row, with the row
// block's name for sources of that kind. A key whose source resolves to nothing keeps the
// previous key's place.
struct TSource {
    // Stays -1 until a first source resolves, which lets ResolveSource detect a key that has no
    // earlier place to fall back on.
    int Page = -1;
    int Col = 0;
    int First = 0, Last = 0;
    std::string Block;
    std::string Caption;
};

// One export run over the form and the template.
class TExportRun {
public:
    TExportRun(TVexaTemplate& form, const std::string& formType, const std::string& templateBytes)
        : form_(form), map_(VexaTemplateDir() + formType + ".ini"), excel_(templateBytes) {
        for (int page = 0; page < form_.Book().SheetCount(); ++page)
            captions_.push_back(rtl::Trim(form_.Book().GetSheet(page).Caption()));
        for (const std::string& name : excel_.SheetNames())
            excelSheets_.push_back(rtl::Trim(name));
        // A sheet prefix is cut off so that the map can use the bare name: "Sheet1!Total" is
        // stored as "Total". If two sheets define the same name, the later one replaces the
        // earlier.
        for (const auto& [name, reference] : excel_.DefinedNames()) {
            const std::size_t bang = name.find('!');
            excelNames_[bang == std::string::npos ? name : name.substr(bang + 1)] = reference;
        }
        for (const std::string& key : map_.ReadSection(RowShifts))
            shifts_[key] = map_.ReadString(RowShifts, key, "");
    }

    // The keys of [CellLists], then of each form page's section in page order.
    std::vector<std::string> Keys() const {
        // Order matters, because a key without a resolvable source reuses the place left by the
        // key before it. A key listed in both kinds of section is walked twice.
        std::vector<std::string> keys = map_.ReadSection(CellLists);
        for (int page = 0; page < form_.Book().SheetCount(); ++page)
            for (const std::string& key : map_.ReadSection(form_.Book().GetSheet(page).Caption()))
                keys.push_back(key);
        return keys;
    }

    // Splits the key at backslashes: the first field is the source, and a condition follows as
    // either "sheet!cell\condition" (three fields in all) or "sheet\column\condition" (four). It
    // then finds the target, and copies the source rows downwards from there. Anything that cannot
    // be found throws, which ends the whole export.
    void ExportKey(const std::string& rawKey) {
        const std::string key = rtl::Trim(rawKey);
        const std::vector<std::string> fields = rtl::SplitDelimitedText(key, '\\');
        if (fields.empty())
            return;
        // Must come first: the default condition page and the map section searched for the target
        // both come from the resolved source.
        ResolveSource(fields[0]);
        // The condition cell, or the condition column on each row.
        int conditionPage = source_.Page, conditionCol = -1, conditionRow = -1;
        std::string condition;
        if (fields.size() == 3) {
            const TPoint cell = CellOf(fields[1], conditionPage);
            conditionCol = cell.X;
            conditionRow = cell.Y;
            condition = fields[2];
        } else if (fields.size() == 4) {
            conditionPage = PageOf(fields[1]);
            conditionCol = AToC(fields[2]);
            condition = fields[3];
        }

        // The section of the source's own sheet wins over the general list.
        std::string target = map_.ReadString(source_.Caption, key, "");
        if (target.empty())
            target = map_.ReadString(CellLists, key, "");
        const std::vector<std::string> targetFields = rtl::SplitDelimitedText(target, '\\');
        if (targetFields.empty())
            Missing("没有目标单元格");
        // The target's first field is either a direct "sheet!cell" or a defined name, which is
        // replaced by its reference before the sheet and cell are taken apart.
        std::string place = targetFields[0];
        if (place.find('!') == std::string::npos) {
            auto named = excelNames_.find(place);
            if (named == excelNames_.end())
                Missing("Excel 模板中没有名称 " + place);
            place = named->second;
        }
        const std::size_t bang = place.find('!');
        const std::string sheetName = rtl::Trim(place.substr(0, bang));
        auto sheet = std::find(excelSheets_.begin(), excelSheets_.end(), sheetName);
        if (sheet == excelSheets_.end())
            Missing("Excel 模板中没有工作表 " + sheetName);
        const int excelSheet = static_cast<int>(sheet - excelSheets_.begin());
        std::string cell = place.substr(bang + 1);
        cell = cell.substr(0, cell.find(':')); // a range's first cell
        const TPoint targetCell = CellTextToPoint(cell);
        // An option counts only when the target has exactly three fields, such as "Total\补足位数\10";
        // otherwise both strings stay empty.
        const std::string option = targetFields.size() == 3 ? targetFields[1] : "";
        const std::string argument = targetFields.size() == 3 ? targetFields[2] : "";

        // Only a source of several rows is shifted; a single cell goes exactly to its target.
        const int shift = source_.First < source_.Last ? RowShift(source_.Block) : 0;
        for (int row = source_.First; row <= source_.Last; ++row) {
            // With a condition cell, an empty cell stops the key before its first row. With a
            // condition column, the row is the one being copied, so the first blank ends the key
            // and later filled rows are not copied.
            if (condition == NotEmpty &&
                Text(conditionPage, conditionCol, conditionRow >= 0 ? conditionRow : row).empty())
                break;
            std::string value = Text(source_.Page, source_.Col, row);
            // For a target in row 5, source rows 10 to 12 and a shift of 2, row 10 goes to 7 and
            // row 12 to 9.
            const int excelRow = targetCell.Y + (row - source_.First) + shift;
            const int excelCol = targetCell.X;
            // A target that holds a formula keeps it.
            if (excel_.HasFormula(excelSheet, excelCol, excelRow))
                continue;
            // Values other than "1" and "0" leave the template's cell as it is, and the padding
            // option is not applied on this sheet.
            if (source_.Caption == ChoiceSheet) {
                if (value == "1" || value == "0")
                    excel_.SetCellText(excelSheet, excelCol, excelRow, value == "1" ? "是" : "否");
                continue;
            }
            bool asText = false;
            if (option == Pad && !argument.empty() && !value.empty()) {
                // With width 6, "123" becomes "000123", while a longer value is kept whole. The
                // max keeps a negative width from turning into a huge unsigned number. The text
                // flag is set even when no zero was added.
                const std::size_t width =
                    static_cast<std::size_t>(std::max(0, rtl::StrToInt(argument)));
                const std::size_t length = CharacterCount(value);
                if (length < width)
                    value.insert(0, width - length, '0');
                asText = true;
            }
            excel_.SetCellText(excelSheet, excelCol, excelRow, value, asText);
        }
    }

    std::string Save() { return excel_.Save(); }
    // The sheet the last source named.
    const std::string& LastSheet() const { return source_.Caption; }

private:
    int PageOf(const std::string& caption) const {
        // Both sides are trimmed, so spaces around a caption do not matter; with equal captions
        // the first page is taken.
        auto found = std::find(captions_.begin(), captions_.end(), rtl::Trim(caption));
        if (found == captions_.end())
            Missing("表单中没有工作表 " + caption);
        return static_cast<int>(found - captions_.begin());
    }

    TPoint CellOf(const std::string& reference, int& page) const {
        const std::size_t bang = reference.find('!');
        page = PageOf(reference.substr(0, bang));
        return CellTextToPoint(reference.substr(bang + 1));
    }

    // Tells the kinds of source apart by their punctuation, testing "!" before "." so that a sheet
    // caption may contain a dot. "Sheet!B3" is one cell, "Block.C" is column C over the block's
    // rows, and a plain name is a definition, read in its leftmost column only. A plain name that
    // is not found leaves the previous page, column and rows in place. The block name is cleared
    // first, so that a shift from the previous key cannot carry over.
    void ResolveSource(const std::string& source) {
        source_.Block.clear();
        if (source.find('!') != std::string::npos) {
            const TPoint cell = CellOf(source, source_.Page);
            source_.Caption = rtl::Trim(source.substr(0, source.find('!')));
            source_.Col = cell.X;
            source_.First = source_.Last = cell.Y;
        } else if (const std::size_t dot = source.find('.'); dot != std::string::npos) {
            TRect rect;
            int page = -1;
            form_.GetDRInfo(source.substr(0, dot), page, rect);
            if (page < 0)
                Missing("表单中没有行块 " + source.substr(0, dot));
            source_ = {page,
                       AToC(source.substr(dot + 1)),
                       rect.Top,
                       rect.Bottom,
                       source.substr(0, dot),
                       captions_[static_cast<std::size_t>(page)]};
        } else if (source.find('*') == std::string::npos) {
            TRect rect;
            int page = -1;
            form_.GetDefinitionRect(source, page, rect);
            if (page >= 0)
                source_ = {page,        rect.Left, rect.Top,
                           rect.Bottom, "",        captions_[static_cast<std::size_t>(page)]};
        } else {
            // A source with "*" keeps the previous page, column and caption but narrows the rows
            // to row 0 alone.
            source_.First = source_.Last = 0;
        }
        // Reached with -1 only while no earlier key has resolved a source.
        if (source_.Page < 0)
            Missing("来源 " + source + " 不在表单中");
    }

    // Trimmed, so a cell holding only spaces counts as empty in the conditions and in the row
    // shift.
    std::string Text(int page, int col, int row) const {
        return rtl::Trim(form_.Book().GetSheet(page).DisplayText(col, row));
    }

    // The filled cells of the columns the row-shift table lists for a row block, counted once
    // per export.
    int RowShift(const std::string& block) {
        // The list holds "block.column" items parted by commas. If the first column has 3 filled
        // cells and the second 2, the shift is 5, which places this block's rows below those
        // already taken. A block without a list gets 0.
        auto listed = shifts_.find(block);
        if (block.empty() || listed == shifts_.end())
            return 0;
        // The count can be reused because the run writes to the Excel template and not to the
        // form.
        if (auto known = shiftCounts_.find(block); known != shiftCounts_.end())
            return known->second;
        int count = 0;
        for (const std::string& item : rtl::SplitDelimitedText(listed->second, ',')) {
            const std::size_t dot = item.find('.');
            if (dot == std::string::npos)
                continue;
            TRect rect;
            int page = -1;
            form_.GetDRInfo(item.substr(0, dot), page, rect);
            if (page < 0)
                Missing("表单中没有行块 " + item.substr(0, dot));
            const int col = AToC(item.substr(dot + 1));
            for (int row = rect.Top; row <= rect.Bottom; ++row)
                count += !Text(page, col, row).empty();
        }
        shiftCounts_[block] = count;
        return count;
    }

    // Held by reference, so the form must outlive the run.
    TVexaTemplate& form_;
    rtl::TIniFile map_;
    xls::TXlsPatcher excel_;
    std::vector<std::string> captions_, excelSheets_;
    std::map<std::string, std::string> excelNames_;
    std::map<std::string, std::string> shifts_;
    std::map<std::string, int> shiftCounts_;
    // Carried over from key to key on purpose: sources that resolve to nothing rely on it.
    TSource source_;
};

} // namespace

TVexaExcelExport::TVexaExcelExport(TVexaTemplate& Form, std::string FormTypeName)
    : form_(Form), formType_(std::move(FormTypeName)) {}

// An empty FileName means an interactive export, with prompts, a file dialog and message boxes; a
// given name runs silently and reports through the result alone. The refusal is checked before
// anything is asked. A prompt result of 11, a missing or declined file dialog, or an empty chosen
// name ends the export without a message.
bool TVexaExcelExport::doExportXls(const std::string& FileName) {
    const bool interactive = FileName.empty();
    if (IsBClassReturn(formType_)) {
        if (interactive)
            MessageBoxPresenter().Show({"报表导出", BClassExportRefusal, MB_OK | MB_ICONWARNING});
        return false;
    }
    if (interactive && HasExportPrompts(formType_) && ShowExportPrompts &&
        ShowExportPrompts() == 11)
        return false;
    std::string target = FileName;
    if (interactive &&
        (!AskTargetFile || !AskTargetFile(ProposedName(formType_), target) || target.empty()))
        return false;
    return Export(target, interactive);
}

// Builds the whole workbook in memory and writes Target only after the last key has succeeded, so
// a failing key leaves an existing file untouched.
bool TVexaExcelExport::Export(const std::string& Target, bool Interactive) {
    const std::string templateFile = VexaTemplateDir() + formType_ + "_Temp.Xls";
    if (!std::filesystem::is_regular_file(templateFile)) {
        if (Interactive)
            MessageBoxPresenter().Show({"", "模板文件不存在", MB_OK});
        return false;
    }
    sheet::TWorkbook& book = form_.Book();
    book.BeginUpdate();
    // Pairs EndUpdate with BeginUpdate on each way out, including the early returns and an
    // exception.
    struct TEndUpdate {
        sheet::TWorkbook& Book;
        ~TEndUpdate() { Book.EndUpdate(); }
    } endUpdate{book};

    // Declared outside the try block so that the handler can name the key and sheet being worked
    // on. The run is optional because its constructor may throw as well; the message then has an
    // empty sheet name and key.
    std::string key, bytes;
    std::optional<TExportRun> run;
    try {
        run.emplace(form_, formType_, rtl::ReadFileBytes(templateFile));
        for (const std::string& next : run->Keys()) {
            key = next;
            run->ExportKey(next);
        }
        bytes = run->Save();
    } catch (const std::exception& e) {
        if (Interactive)
            ShowError(std::string("导入出错: ") + e.what() +
                      "。\n表单: " + (run ? run->LastSheet() : "") + "\n; Excel;  \n" + key);
        return false;
    }
    try {
        rtl::WriteFileAtomically(Target, bytes);
    } catch (const rtl::EInOutError&) {
        if (Interactive)
            ShowError("保存导出文件冲突：" + Target + "，\n导出未完成，请修改导出文件名称重试。");
        return false;
    }
    if (Interactive)
        ShowInfo("导出报盘文件成功：\r\n" + Target);
    return true;
}

} // namespace vexa
