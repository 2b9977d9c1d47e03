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

class TEngine;
struct TRowShift;

// The scope of a defined name that every page sees.
constexpr int GlobalScope = -1;

// One defined name: a rectangle on one page, or any other formula (a constant "=60000", a
// reference to several sheets or rectangles, a calculation). A name belongs to the whole
// workbook or to one page (a sheet-local name, which formulas on that page see before a
// workbook-wide name of the same spelling).
struct TDefinedName {
    std::string Name;                   // as written; looked up without regard to case
    int Sheet = 0;                      // page index of the rectangle
    TRect Range;                        // the rectangle it names
    bool Deleted = false;               // all its rows were deleted: it gives #REF!
    int Scope = GlobalScope;            // the page a sheet-local name belongs to
    std::optional<TFormula> Expression; // set for a name that is not one rectangle; Sheet and
                                        // Range are then unused
    bool operator==(const TDefinedName&) const = default;
};

// A copied rectangle of cells: values, formulas, formats, merges and row heights, ready to be
// pasted any number of times. Lives in the process only.
class TRangeClip {
public:
    // The rectangle that was copied and the page it came from.
    const TRect& Source() const { return sourceRect_; }
    int SourceSheet() const { return sourceSheetIndex_; }
    // True when nothing was copied.
    bool Empty() const { return cells_.empty(); }

private:
    friend class TWorkbook;
    struct TCopiedCell {
        TCellValue CellValue;
        std::string Raw;
        std::unique_ptr<TFormula> Parsed;
        uint32_t StyleIndex = 0;
    };
    struct TCopiedRow {
        uint16_t Height = 0;
    };
    int sourceSheetIndex_ = 0;
    TRect sourceRect_;
    std::vector<TCopiedCell> cells_; // row by row
    std::vector<TCopiedRow> rowInfo_;
    std::vector<TRect> merges_; // relative to the top-left corner
    std::vector<TRect> arrays_; // array formulas copied whole, relative to the top-left corner
};

// A workbook of pages.
class TWorkbook {
public:
    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook&) = delete;
    TWorkbook& operator=(const TWorkbook&) = delete;

    // --- pages ---
    // Number of pages.
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    // The page at an index; raises std::out_of_range for a bad index.
    TSheet& GetSheet(int index);
    const TSheet& GetSheet(int index) const;
    // The page with this caption (compared without regard to case), or null.
    TSheet* FindSheet(std::string_view caption);
    // Appends a page; an empty caption gives "Sheet<n>". Raises std::invalid_argument when the
    // caption is taken.
    TSheet& AddSheet(const std::string& caption = {});
    // Appends a copy of a whole page (cells, formats, rows, columns, merges, protection) under
    // a new caption. References of the copy to its own page stay on the copy.
    TSheet& CopySheet(int source, const std::string& caption);
    // The captions of all pages in order: what formula text resolves sheet names against.
    std::vector<std::string> SheetCaptions() const;
    // The page shown in front.
    int ActiveSheet() const { return active_; }
    void SetActiveSheet(int index);

    // --- defined names ---
    // The names in list order.
    const std::vector<TDefinedName>& DefinedNames() const { return names_; }
    // Adds a name for a rectangle at the end of the list and returns its position; scope is
    // GlobalScope or the page of a sheet-local name. Raises std::invalid_argument for an
    // empty name, a name its scope already has, or a bad page.
    int AddDefinedName(const std::string& name, int sheet, const TRect& range,
                       int scope = GlobalScope);
    // Adds a name for a formula text ("=60000", "=S1!A1:B2,S1!D4", "=Rate*2"): unqualified
    // references in it mean the name's own page, or the first page for a workbook-wide
    // name. Raises EFormulaError for a text that does not parse, std::invalid_argument as
    // AddDefinedName does.
    int AddDefinedFormula(const std::string& name, std::string_view formula,
                          int scope = GlobalScope);
    // The same with a parsed formula (as a file gives it).
    int AddDefinedFormula(const std::string& name, TFormula formula, int scope = GlobalScope);
    // Rewrites the rectangle of the name at a list position.
    void SetDefinedNameRange(int index, const TRect& range);
    // The list position of the workbook-wide name of that spelling (compared without regard
    // to case), else of the first sheet-local one; -1 when there is none.
    int FindDefinedName(std::string_view name) const;
    // The list position of the name a formula on a page sees: the page's own sheet-local
    // name, else the workbook-wide one; -1 when there is none.
    int NameVisibleFrom(std::string_view name, int sheet) const;
    // The list position of the name of exactly that scope (GlobalScope or a page), or -1.
    int FindScopedName(std::string_view name, int scope) const;

    // --- colours ---
    // The 56 colours (0xRRGGBB) that the colour indexes of styles refer to: the default
    // palette unless a file or a caller set others.
    const std::array<uint32_t, 56>& Palette() const { return colors_; }
    void SetPalette(const std::array<uint32_t, 56>& colors) { colors_ = colors; }
    // The colour of a palette index; automatic and unknown indexes give false.
    bool PaletteColor(uint8_t index, uint32_t& rgb) const;

    // --- styles ---
    // The table of distinct cell styles; cells hold indexes into it.
    TStyleTable& Styles() { return styleList_; }
    const TStyleTable& Styles() const { return styleList_; }
    // The font of cells whose style names none.
    const std::string& DefaultFontName() const { return fontName_; }
    uint16_t DefaultFontHeight() const { return fontHeight_; }
    void SetDefaultFont(const std::string& name, uint16_t heightTwips);

    // --- protection ---
    // The workbook's structure is protected (no page added, removed or renamed by the user).
    bool Protected() const { return protectedFlag_; }
    void SetProtected(bool value) { protectedFlag_ = value; }
    // The workbook is read-only: the editors refuse every cell edit.
    bool ReadOnly() const { return readOnlyFlag_; }
    void SetReadOnly(bool value) { readOnlyFlag_ = value; }

    // --- update brackets, ready flag, notifications ---
    // Opens an update bracket: recalculation and the change notice wait until the outermost
    // bracket closes. Brackets nest.
    void BeginUpdate();
    // Closes a bracket; the outermost one recalculates what changed (when automatic) and
    // sends OnChanged once when something changed.
    void EndUpdate();
    // True inside an update bracket.
    bool Updating() const { return updateDepth_ > 0; }
    // The ready flag: set when the workbook is loaded and stable, cleared by callers while
    // they change its structure.
    bool Ready() const { return readyFlag_; }
    void SetReady(bool value) { readyFlag_ = value; }
    // Switches the change notifications (OnCellChanged, OnChanged) on or off.
    bool NotificationsEnabled() const { return notify_; }
    void SetNotificationsEnabled(bool value) { notify_ = value; }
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
    bool AutoRecalc() const { return autoRecalcFlag_; }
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
    TFormula ParseFormula(std::string_view text) const;
    // Prints a formula against this workbook's page captions (no leading "=").
    std::string PrintFormula(const TFormula& formula) const;
    // Evaluates a formula text ("=" optional) as if it stood in the cell (col, row) of a page:
    // unqualified and relative references mean that page and are read from that cell, and the
    // result is what the cell would show. Nothing is stored and nothing is recalculated: this
    // is how rules of a form (validation and check formulas) are evaluated in a cell's context
    // without writing into the form. Raises EFormulaError when the text does not parse and
    // std::out_of_range for a bad page or a cell outside the grid.
    TCellValue EvaluateFormula(int sheet, int row, int col, std::string_view text) const;

    // --- copy and paste inside the process ---
    // Copies a rectangle of a page.
    TRangeClip CopyRange(int sheet, const TRect& rect) const;
    // Pastes a copy with its top-left corner at (col, row) of a page: values, formulas with
    // relative references shifted by the move ("$" parts kept), array formulas that were
    // copied whole (of others only the values), formats, merges and row heights (not row
    // visibility: a hidden template row pastes into a visible row). A shifted reference that
    // leaves the grid becomes #REF!. Raises std::invalid_argument, changing nothing, when
    // the target covers part of an array formula.
    void Paste(const TRangeClip& clip, int sheet, int col, int row);

private:
    friend class TSheet;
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
    void RowsShifted(const TRowShift& shift);
    // Copies the sheet-local names of one page to another (a copied page).
    void CopyLocalNames(int from, int to);
    void RenumberSheets();

    std::vector<std::unique_ptr<TSheet>> sheets_;
    std::vector<TDefinedName> names_;
    TStyleTable styleList_;
    std::array<uint32_t, 56> colors_ = DefaultPalette;
    std::unique_ptr<TEngine> engineImpl_;
    std::string fontName_ = "宋体";
    uint16_t fontHeight_ = 180;
    int active_ = 0;
    int updateDepth_ = 0;
    bool pendingChange_ = false;
    bool pendingShow_ = false;
    struct TObserver {
        int Id;
        std::function<void()> Changed;
        std::function<void()> Destroyed;
    };
    std::vector<TObserver> observers_;
    int nextObserverId_ = 1;
    bool protectedFlag_ = false;
    bool readOnlyFlag_ = false;
    bool readyFlag_ = true;
    bool notify_ = true;
    bool autoRecalcFlag_ = true;
};

} // namespace vexa::sheet
