// The records the template engine fills from the control ranges of a form workbook, the
// enumerations they use, the view over imported row data, the import item and the engine's
// exception. Plain data: the operations that fill and use them belong to TVexaTemplate.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/utils/unitVexaException.h"
#include "platform/spreadsheet/CellAddress.h"

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// A cell position: X the 0-based column, Y the 0-based row.
struct TPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A rectangle of cells, 0-based and inclusive (left, top, right, bottom).
using TRect = sheet::TRect;

// Where a business or form property takes its value from (the first value is 0).
enum TVTPropertyType {
    ptNone,
    ptSystem,
    ptDatabase,
    ptProp,
    ptRelated,
    ptExtData_Element,
    ptExtData_Attribute,
    ptSystemConfig,
    ptExtFunction,
    ptMsgType_1,
    ptMsgType_2,
    ptMsgType_3,
    ptMsgType_4,
    ptMsgType_5
};

// When a business property is refreshed.
enum TVTPropertyUpdateType { utInit, utSave, utLoad, utExtDate, utNone };

// A set of update types.
class TVTPropertyUpdateTypes {
public:
    TVTPropertyUpdateTypes(std::initializer_list<TVTPropertyUpdateType> types) {
        for (TVTPropertyUpdateType t : types)
            bits_ |= 1u << t;
    }
    // True when the type is in the set.
    bool Contains(TVTPropertyUpdateType t) const { return (bits_ >> t) & 1u; }

private:
    unsigned bits_ = 0;
};

// How the rows of a row block become XML lines.
enum TVTDRType { dtNone, dtRelateXML_Save, dtRelateXML_NoSave };

// Whether external data names child elements or attributes of a row node.
enum TVTEDParseType { ptElement, ptAttribute };

// What a cell control does to the rows of its range.
enum TVTRowVisibleType { vtNotChange, vtHide, vtVisible };

// Which cells of a code-table picker open it.
enum TVTSelectActionCellType { satLabelCell, satValueCell, satBothCells };

// The engine's exception: "[Vexa Template Parsing Error]" directly followed by the detail.
class TVTException : public TVexaException {
public:
    explicit TVTException(const std::string& detail)
        : TVexaException("[Vexa Template Parsing Error]" + detail) {}
};

// A defined name the engine keeps: its position in the workbook's list of names, its page and
// its rectangle. The page and rectangle are refreshed from the workbook after every
// structural edit, so they never lag behind the names.
class TVTRegion : public TObject {
public:
    std::string Name;   // the defined name as written
    int DefIndex = 0;   // position in the workbook's list of defined names
    int SheetIndex = 0; // page index
    TRect Rect;         // the named rectangle
};

// A control range (CR_) and a row block (DR_).
class TVTControlRegion : public TVTRegion {};
class TVTDynaRegion : public TVTRegion {};

// One form property of CR_FORM_PROPERTY.
class TVTFormProperty : public TObject {
public:
    std::string Name;                          // column B, the key
    std::string Value;                         // stored value
    int Row = 0;                               // sheet row of the item
    TVTPropertyType PropertyType = ptNone;     // column D
    TVTPropertyUpdateType UpdateType = utInit; // column E
    std::string Message;                       // column F, trimmed
};

// One business property of CR_BIZ_PROPERTY.
class TVTBizProperty : public TObject {
public:
    std::string Name;                          // column B, the key and the value's source
    std::string Value;                         // stored value
    int Row = 0;                               // sheet row of the item
    TVTPropertyType PropertyType = ptNone;     // column D
    TVTPropertyUpdateType UpdateType = utInit; // column E
};

// A value for a cell of the business-property sheet.
class TVTRelatedProperty : public TObject {
public:
    int Col = 0;
    int Row = 0;
    std::string Value;
};

// One row of CR_SHEET_CONTROL.
class TVTSheetControl : public TObject {
public:
    std::string Caption;           // column A
    bool Visible = false;          // column C
    int SheetIndex = 0;            // column B
    unsigned char Orientation = 0; // 0 portrait, 1 landscape
    int PrintScale = 0;            // percent
    bool PrintOption = false;      // print this sheet
    std::string PrintCaption;      // empty: the sheet's own caption
    int TemplateSheetIndex = 0;    // column H
    std::string XmlBlockName;      // column I
    bool Export = false;           // column J
    std::string ExportFileName;    // column K, trimmed
    std::string ReloadKey;         // column M

    // The sheet is a template sheet that pages can be made from.
    bool IsTemplateSheet() const { return TemplateSheetIndex == SheetIndex; }
    // The sheet is a page made from a template sheet.
    bool IsDynamicSheet() const {
        return TemplateSheetIndex >= 0 && TemplateSheetIndex != SheetIndex;
    }
};

// One row of CR_CELL_CONTROL.
class TVTCellFormatControl : public TObject {
public:
    bool Editable = false;
    TVTRowVisibleType RowVisible = vtNotChange;
    int SheetIndex = 0;
    TRect Rect;
    bool ReadOnly = false;
    std::string Options;       // column F, trimmed
    int FormatIndex = 0;       // applied as a 16-bit format index when above 0
    std::string DefaultValue1; // "RelateDefaultValue": written into cells without formula
    std::string DefaultValue2; // "RelateDefaultValueEx": written into every cell
    std::string NotChange;     // "NotChange" when the lock state stays as it is, else empty
};

// A failed validation rule.
class TVTCellValidationRule : public TObject {
public:
    bool Passed = false;
    std::string Title;
    std::string Message;
    int SheetIndex = 0;
    int Col = 0;
    int Row = 0;
    int Level = 0; // 0 doubtful, 1 error, 2 not shown
    std::string Extra;
};

// A module rule: one check applied to every row of a row block.
class TVTValidateModule : public TObject {
public:
    std::string Description;
    int SheetIndex = 0;
    std::string DRName;     // the row block
    std::string ColLetters; // the column checked
    std::string Formula;    // placeholders expanded; "&Row" stands for the row number
    std::string Title;
    std::string Message;
    int Level = 0;
    std::string Extra;
};

// A hint of CR_CELL_HINT.
class TVTCellHint : public TObject {
public:
    int SheetIndex = 0;
    TRect Rect;
    std::string Hint;
    bool IsDRColumn = false; // the hint is for a column of a row block
    std::string DRName;
    int Row = 0; // sheet row of the item
    bool HasTitle = false;
    std::string Title;
};

// A link cell or range of CR_HYPERLINK.
class TVTHyperLink : public TObject {
public:
    int SheetIndex = 0;
    TRect Rect;
};

// A check box of CR_CHECKBOX: a cell (B5) or a row-block column (DR_1.C).
class TVTCheckbox : public TObject {
public:
    int SheetIndex = 0;
    std::string CellText;
    std::string Group;
    std::string CheckedText;
    std::string UncheckedText;
};

// A date cell of CR_DATE.
class TVTDate : public TObject {
public:
    int SheetIndex = 0;
    std::string CellText;
    std::string Format; // "yyyymmdd", "yyyymm" or "yyyy"
};

// A code-table picker of CR_LISTVALUE.
class TVTListValueDef : public TObject {
public:
    int SheetIndex = 0;
    std::string CodeTable;
    std::string LabelCell; // receives the names
    std::string ValueCell; // receives the codes
    bool MultiSelect = false;
    TVTSelectActionCellType SelectAction = satLabelCell;
};

// A row picker of CR_DYLISTVALUE.
class TVTDYListValueDef : public TObject {
public:
    int SheetIndex = 0;
    std::string SourceDR;
    std::string Target;
    std::string SourceCols;
    std::string TargetCols;
};

// One row of CR_DRXML: how the rows of a row block become XML lines.
class TVTDRXMLDef : public TObject {
public:
    std::string DisplayName;
    std::string DRName;
    std::string XmlBlockName;
    std::string Header;
    std::string Footer;
    std::vector<std::string> Columns;  // column letters, one per element line
    std::vector<std::string> Elements; // element names, paired with Columns
    TVTDRType Type = dtNone;
    bool CanAddRows = false;
    int ControlRow = 0; // sheet row of the CR_DRXML item
};

// The XML lines of one row that the user added to an XML-saving row block.
class TVTDRXMLDynaRow : public TObject {
public:
    std::string DRName;
    int RowOffset = 0; // row within the block, 0 = its first row
    std::string XmlBlockName;
    int FirstRow = 0; // first sheet row of the lines (0-based)
    int LastRow = 0;  // last sheet row of the lines
};

// One row of CR_ED_MAP: external XML data into a row block.
class TVTExtDataMap : public TObject {
public:
    std::string DRName;
    std::string EDName;
    std::string ParentPath;
    std::string RowSelection;
    std::vector<std::string> Pairs; // column letters, then the name that fills the column
    TVTEDParseType ParseType = ptElement;
};

// One import item or import target.
class TVTExport : public TObject {
public:
    std::string ID;
    std::string ObjName; // the element path
    std::string ObjPath; // the element's position path (0.1.3)
    std::string DRAreaName;
    int SheetIndex = 0;
    std::string CellText;
    std::string Value;

    // A copy of all seven fields.
    std::unique_ptr<TVTExport> Clone() const { return std::make_unique<TVTExport>(*this); }
    // The fields as text, one per line after the first, as the import's error box shows them.
    std::string ObjToString() const;
};

using TVTSheetControls = std::vector<std::shared_ptr<TVTSheetControl>>;
using TVTCellFormatControls = std::vector<std::shared_ptr<TVTCellFormatControl>>;
using TVTCellValidationRules = std::vector<std::shared_ptr<TVTCellValidationRule>>;
using TVTValidateModules = std::vector<std::shared_ptr<TVTValidateModule>>;
using TVTExtDataMaps = std::vector<std::shared_ptr<TVTExtDataMap>>;

// A table-shaped view over the values imported for one row block: one row per parent element,
// one field per column, every field with exactly one value per row.
class TVTDyRegionManager : public TObject {
public:
    explicit TVTDyRegionManager(std::string drName) : DRName(std::move(drName)) {}

    // Stores Value for FieldName in the row of ObjPath's parent (ObjPath without its last
    // "." part; a path without "." is its own row).
    void AddData(const std::string& fieldName, const std::string& objPath,
                 const std::string& value);
    // Number of fields.
    int GetColCount() const { return static_cast<int>(Fields.size()); }
    // Number of rows.
    int GetRowCount() const { return static_cast<int>(RowKeys.size()); }
    // Name of field Index in sorted order.
    std::string GetFieldName(int index) const;
    // The value of a field in a row.
    std::string GetFieldValue(int fieldIndex, int rowIndex) const;
    // "DrName: " block name, a carriage return, " FieldName: " and the field's name.
    std::string ObjToString(int fieldIndex) const;

    std::vector<std::string> RowKeys;                       // parent paths, in first-seen order
    std::string DRName;                                     // the row block
    std::map<std::string, std::vector<std::string>> Fields; // sorted by name

private:
    const std::pair<const std::string, std::vector<std::string>>& Field(int index) const;
};

// An integer carried as the object of a list line (a sheet index).
class TVTIndexObject : public TObject {
public:
    explicit TVTIndexObject(int value) : Value(value) {}
    int Value;
};

} // namespace vexa
