// The Excel export of the annual declaration: the bureau's workbook template
// (template/<type>_Temp.Xls) filled from the open form by the cell map template/<type>.ini and
// saved under the chosen name. No office program takes part: the template is patched in place
// (platform/xls/XlsPatcher), so every cell, format, name and stream the map does not name stays
// as the bureau made it.
//
// The cell map: [CellLists] and one section per form sheet caption map source specifications
// (keys) to target specifications (values); [目标开始行差额] lists, per row block, the columns
// whose filled cells push a block's target rows down. Specifications are split at "\" as a
// delimited text. Sources: "<caption>!<cell>", "<row block>.<columns>" or a defined name of the
// form; with three fields a condition cell "<caption>!<cell>" and a condition, with four a
// caption, condition columns and a condition ("不等于空" stops a block at its first empty
// condition cell). Targets: "<sheet>!<cell>" or a defined name of the template; a third field
// pair "补足位数\<width>" pads values with zeros and formats the cell as text.
#pragma once

#include <functional>
#include <string>

namespace vexa {

class TVexaTemplate;

// The B-class returns, whose declaration files the bureau does not take from this program.
bool IsBClassReturn(const std::string& FormTypeName);
// What an export of a B-class return says instead.
extern const char* const BClassExportRefusal;
// The annual returns whose interactive export runs the template's export prompts first.
bool HasExportPrompts(const std::string& FormTypeName);

class TVexaExcelExport {
public:
    // The export of one open form of the type named FormTypeName.
    TVexaExcelExport(TVexaTemplate& Form, std::string FormTypeName);

    // The form's export prompts (its messages for value changes); a result of 11 stops an
    // interactive export. Unset: no prompts.
    std::function<int()> ShowExportPrompts;
    // The save dialog: the proposed name in, the chosen path out; false when cancelled.
    std::function<bool(const std::string& Proposed, std::string& Chosen)> AskTargetFile;

    // Exports into FileName without any dialog or message; with an empty FileName asks for the
    // file and shows every message. True only when the workbook was saved. The target is
    // replaced only by a complete file: a failed export leaves an earlier one as it was.
    bool doExportXls(const std::string& FileName);

private:
    bool Export(const std::string& Target, bool Interactive);

    TVexaTemplate& form_;
    std::string formType_;
};

} // namespace vexa
