// The workbook: its pages, defined names, shared style table, protection, update brackets,
// ready flag, change notifications, recalculation and in-process copy and paste of ranges.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Style.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::sheet {

class Engine;
struct RowShift;

// The scope of a defined name that every page sees.
constexpr int kGlobalScope = -1;

// One defined name: a rectangle on one page, or any other formula (a constant "=60000", a
// reference to several sheets or rectangles, a calculation). A name belongs to the whole
// workbook or to one page (a sheet-local name, which formulas on that page see before a
// workbook-wide name of the same spelling).
struct DefinedName {
    std::string Name;                  // as written; looked up without regard to case
    int Sheet = 0;                     // page index of the rectangle
    Rect Range;                        // the rectangle it names
    bool Deleted = false;              // all its rows were deleted: it gives #REF!
    int Scope = kGlobalScope;          // the page a sheet-local name belongs to
    std::optional<Formula> Expression; // set for a name that is not one rectangle; Sheet and
                                       // Range are then unused
    bool operator==(const DefinedName&) const = default;
};

// A copied rectangle of cells: values, formulas, formats, merges and row heights, ready to be
// pasted any number of times. Lives in the process only.
class RangeClip {
public:
    // The rectangle that was copied and the page it came from.
    const Rect& Source() const { return SourceRect; }
    int SourceSheet() const { return SourceSheetIndex; }
    // True when nothing was copied.
    bool Empty() const { return Cells.empty(); }

private:
    friend class Workbook;
    struct CopiedCell {
        Value CellValue;
        std::string Raw;
        std::unique_ptr<Formula> Parsed;
        uint32_t StyleIndex = 0;
    };
    struct CopiedRow {
        uint16_t Height = 0;
    };
    int SourceSheetIndex = 0;
    Rect SourceRect;
    std::vector<CopiedCell> Cells; // row by row
    std::vector<CopiedRow> RowInfo;
    std::vector<Rect> Merges; // relative to the top-left corner
    std::vector<Rect> Arrays; // array formulas copied whole, relative to the top-left corner
};

// A workbook of pages.
class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // --- pages ---
    // Number of pages.
    int SheetCount() const { return static_cast<int>(Sheets.size()); }
    // The page at an index; raises std::out_of_range for a bad index.
    Sheet& GetSheet(int index);
    const Sheet& GetSheet(int index) const;
    // The page with this caption (compared without regard to case), or null.
    Sheet* FindSheet(std::string_view caption);
    // Appends a page; an empty caption gives "Sheet<n>". Raises std::invalid_argument when the
    // caption is taken.
    Sheet& AddSheet(const std::string& caption = {});
    // Appends a copy of a whole page (cells, formats, rows, columns, merges, protection) under
    // a new caption. References of the copy to its own page stay on the copy.
    Sheet& CopySheet(int source, const std::string& caption);
    // The captions of all pages in order: what formula text resolves sheet names against.
    std::vector<std::string> SheetCaptions() const;
    // The page shown in front.
    int ActiveSheet() const { return Active; }
    void SetActiveSheet(int index);

    // --- defined names ---
    // The names in list order.
    const std::vector<DefinedName>& DefinedNames() const { return Names; }
    // Adds a name for a rectangle at the end of the list and returns its position; scope is
    // kGlobalScope or the page of a sheet-local name. Raises std::invalid_argument for an
    // empty name, a name its scope already has, or a bad page.
    int AddDefinedName(const std::string& name, int sheet, const Rect& range,
                       int scope = kGlobalScope);
    // Adds a name for a formula text ("=60000", "=S1!A1:B2,S1!D4", "=Rate*2"): unqualified
    // references in it mean the name's own page, or the first page for a workbook-wide
    // name. Raises FormulaError for a text that does not parse, std::invalid_argument as
    // AddDefinedName does.
    int AddDefinedFormula(const std::string& name, std::string_view formula,
                          int scope = kGlobalScope);
    // The same with a parsed formula (as a file gives it).
    int AddDefinedFormula(const std::string& name, Formula formula, int scope = kGlobalScope);
    // Rewrites the rectangle of the name at a list position.
    void SetDefinedNameRange(int index, const Rect& range);
    // The list position of the workbook-wide name of that spelling (compared without regard
    // to case), else of the first sheet-local one; -1 when there is none.
    int FindDefinedName(std::string_view name) const;
    // The list position of the name a formula on a page sees: the page's own sheet-local
    // name, else the workbook-wide one; -1 when there is none.
    int NameVisibleFrom(std::string_view name, int sheet) const;
    // The list position of the name of exactly that scope (kGlobalScope or a page), or -1.
    int FindScopedName(std::string_view name, int scope) const;

    // --- colours ---
    // The 56 colours (0xRRGGBB) that the colour indexes of styles refer to: the default
    // palette unless a file or a caller set others.
    const std::array<uint32_t, 56>& Palette() const { return Colors; }
    void SetPalette(const std::array<uint32_t, 56>& colors) { Colors = colors; }
    // The colour of a palette index; automatic and unknown indexes give false.
    bool PaletteColor(uint8_t index, uint32_t& rgb) const;

    // --- styles ---
    // The table of distinct cell styles; cells hold indexes into it.
    StyleTable& Styles() { return StyleList; }
    const StyleTable& Styles() const { return StyleList; }
    // The font of cells whose style names none.
    const std::string& DefaultFontName() const { return FontName; }
    uint16_t DefaultFontHeight() const { return FontHeight; }
    void SetDefaultFont(const std::string& name, uint16_t heightTwips);

    // --- protection ---
    // The workbook's structure is protected (no page added, removed or renamed by the user).
    bool Protected() const { return ProtectedFlag; }
    void SetProtected(bool value) { ProtectedFlag = value; }
    // The workbook is read-only: the editors refuse every cell edit.
    bool ReadOnly() const { return ReadOnlyFlag; }
    void SetReadOnly(bool value) { ReadOnlyFlag = value; }

    // --- update brackets, ready flag, notifications ---
    // Opens an update bracket: recalculation and the change notice wait until the outermost
    // bracket closes. Brackets nest.
    void BeginUpdate();
    // Closes a bracket; the outermost one recalculates what changed (when automatic) and
    // sends OnChanged once when something changed.
    void EndUpdate();
    // True inside an update bracket.
    bool Updating() const { return UpdateDepth > 0; }
    // The ready flag: set when the workbook is loaded and stable, cleared by callers while
    // they change its structure.
    bool Ready() const { return ReadyFlag; }
    void SetReady(bool value) { ReadyFlag = value; }
    // Switches the change notifications (OnCellChanged, OnChanged) on or off.
    bool NotificationsEnabled() const { return Notify; }
    void SetNotificationsEnabled(bool value) { Notify = value; }
    // Sent after a cell's contents were changed by an edit (not by recalculation).
    std::function<void(int sheet, int col, int row)> OnCellChanged;
    // Sent after a change outside update brackets, or once when the outermost bracket closes.
    std::function<void()> OnChanged;
    // Observers of every change a view shows (contents, formats, rows, columns, pages, the
    // active page, recalculated results), told at the same moments as OnChanged but whatever
    // SetNotificationsEnabled says, so that views repaint while OnChanged stays the owner's.
    // destroyed, when given, is told when the workbook goes away (from its destructor: the
    // workbook may no longer be used), so that a view never keeps a dangling workbook.
    // Returns an id for RemoveObserver.
    int AddObserver(std::function<void()> changed, std::function<void()> destroyed = {});
    void RemoveObserver(int id);

    // --- formulas and recalculation ---
    // Recalculate automatically after each change (true) or only on Recalculate.
    bool AutoRecalc() const { return AutoRecalcFlag; }
    void SetAutoRecalc(bool value);
    // Recalculates every formula of every page.
    void Recalculate();
    // Recalculates only the formulas that depend on cells changed since the last
    // recalculation.
    void RecalculateChanged();
    // Number of formulas the last recalculation evaluated.
    size_t LastRecalculatedCount() const;
    // Forgets the recalculation the changes so far have queued: formulas keep the results
    // they hold (the cached results of a loaded file) until a change or a recalculation
    // reaches them.
    void DiscardPendingRecalc();
    // Parses a formula text against this workbook's page captions.
    Formula ParseFormula(std::string_view text) const;
    // Prints a formula against this workbook's page captions (no leading "=").
    std::string PrintFormula(const Formula& formula) const;
    // Evaluates a formula text ("=" optional) as if it stood in the cell (col, row) of a page:
    // unqualified and relative references mean that page and are read from that cell, and the
    // result is what the cell would show. Nothing is stored and nothing is recalculated: this
    // is how rules of a form (validation and check formulas) are evaluated in a cell's context
    // without writing into the form. Raises FormulaError when the text does not parse and
    // std::out_of_range for a bad page or a cell outside the grid.
    Value EvaluateFormula(int sheet, int row, int col, std::string_view text) const;

    // --- copy and paste inside the process ---
    // Copies a rectangle of a page.
    RangeClip CopyRange(int sheet, const Rect& rect) const;
    // Pastes a copy with its top-left corner at (col, row) of a page: values, formulas with
    // relative references shifted by the move ("$" parts kept), array formulas that were
    // copied whole (of others only the values), formats, merges and row heights (not row
    // visibility: a hidden template row pastes into a visible row). A shifted reference that
    // leaves the grid becomes #REF!. Raises std::invalid_argument, changing nothing, when
    // the target covers part of an array formula.
    void Paste(const RangeClip& clip, int sheet, int col, int row);

private:
    friend class Sheet;
    // A cell's contents changed: queues recalculation and notifications.
    void CellEdited(int sheet, int col, int row, bool formulaChanged);
    void Changed();
    // Something a view shows changed that is no edit (the active page, recalculated results).
    void Shown();
    void TellObservers();
    void StructureChanged();
    // A name was added or moved: formulas that use names are recalculated.
    void NamesChanged();
    // Rows were inserted or deleted on a page: references, names, merges and array formulas
    // follow.
    void RowsShifted(const RowShift& shift);
    // Copies the sheet-local names of one page to another (a copied page).
    void CopyLocalNames(int from, int to);
    void RenumberSheets();

    std::vector<std::unique_ptr<Sheet>> Sheets;
    std::vector<DefinedName> Names;
    StyleTable StyleList;
    std::array<uint32_t, 56> Colors = kPalette;
    std::unique_ptr<Engine> EngineImpl;
    std::string FontName = "宋体";
    uint16_t FontHeight = 180;
    int Active = 0;
    int UpdateDepth = 0;
    bool PendingChange = false;
    bool PendingShow = false;
    struct Observer {
        int Id;
        std::function<void()> Changed;
        std::function<void()> Destroyed;
    };
    std::vector<Observer> Observers;
    int NextObserverId = 1;
    bool ProtectedFlag = false;
    bool ReadOnlyFlag = false;
    bool ReadyFlag = true;
    bool Notify = true;
    bool AutoRecalcFlag = true;
};

} // namespace vexa::sheet
