// The two builds of the regional edition side by side: the later one (plug-in korvanfull) and
// the earlier one (plug-in korvan) share every unit of edition/common and differ only in what
// this table holds. A reader sees here, and nowhere else, what the two builds do differently;
// the shared units read the build in use through Edition().
#pragma once

#include "edition/common/unitEitDeclarationFiles.h"

#include <string>
#include <utility>
#include <vector>

namespace vexa {

// One entry of the accounting-system list of an enterprise type: the codes offered in this
// order, the range of codes kept when the type changes, and the code that replaces any other
// ("" leaves the value unchanged).
struct TSykjzdRule {
    const char* EnterpriseType;
    std::vector<int> Codes;
    int KeepFrom, KeepTo;
    const char* Otherwise;
};

struct TEditionVariant {
    // The plug-in that carries this build.
    const char* Package;

    // ---- new-form wizard ----
    // The annual returns (the settings page offers the reports created together for them).
    const char* AnnualReturns;
    // The reports that can be created together with an annual return.
    const char* ReportsCreatedTogether;
    // The type list keeps the table's sort order and the drop-down shows one row per type;
    // else FormType id order and ten rows.
    bool TypesInSortOrder;
    // The note on the related-party report below the settings (the 2014 to 2018 annual types).
    bool RelatedPartyNote;
    // The summary-filing mode needs KDQSSZYQY "0" besides QYSDSBS "1"; else any QYSDSBS but "0"
    // shows it.
    bool ModeOnlyForSingleRegion;
    // Date edits select the month, quarter or year of the edited date; else a begin edit only
    // moves to the first of its month and an end edit to the last of its month.
    bool DateEditsSnapPeriod;
    // Refuses prepayment forms of the 2018 version for periods ending before June 2018.
    bool Version2018Rule;
    // The record-filing report's settings page lists the account's filing items to tick.
    bool RecordFilingItems;
    // The type combo's hint shows the chosen type's text.
    bool TypeComboHint;
    // The width of the begin and end date boxes; 0: as wide as the page's layout makes them.
    int DateBoxWidth;
    // Asks a summary-filing enterprise whether it files on its own.
    bool IndependentFilingQuestion;
    // Suggests another accounting standard for new accounting reports and annual returns from
    // 2013 on when the account keeps the enterprise accounting system (SYKJZD "1").
    bool AccountingStandardQuestion;

    // ---- account manager ----
    const char* AccountManagerNote;
    // The row headers grow to the widest caption.
    bool WidenRowHeaders;
    // The tax mark's rule also styles an enabled cross-region row and zeroes a disabled one, and
    // an edit of the mark makes the cross-region row required or not.
    bool CrossRegionRowFollowsTaxMark;
    // The accounting systems offered by enterprise type.
    std::vector<TSykjzdRule> SykjzdRules;
    // A required text row holding an empty text fails the save's check; else only a null value.
    bool EmptyTextFailsRequired;
    // Saving an account stores the edition switch KORVANPLUSFUNC from bin/BrancheVer.ini.
    bool WritesEditionSwitch;

    // ---- workspace, login and main windows ----
    // Deleting a form also removes its XML copies (.xml, predata_ and the copies' folder) and
    // its carry-over cells, and its companion files only when it has a data file; else only the
    // data file and, whatever its URL, the companion files.
    bool DeleteRemovesCopies;
    // Deleting an account also removes its carry-over cells.
    bool DeleteAccountRemovesCells;
    // The workspace's own backup and restore (with their questions and the open-editor check);
    // else the tax workspace's backup window.
    bool OwnBackupWindow;
    // The backup drop-down's caption.
    const char* BackupMenuCaption;
    // The forms grid has rows of 23 and a header of 28 pixels and columns of fixed widths; else
    // the list's own look with the columns filling its width.
    bool FormGridOwnLook;
    // Opening a form refuses a 2018 prepayment form of a period before June 2018.
    bool OpenChecksVersion2018;
    // The login window swaps in an updater delivered in bin/.
    bool SwapsDeliveredUpdater;
    // The login window invites the user to scan the installation's QR code.
    bool LoginQrCode;
    // The main window's update version is read fresh from the settings table; else the number
    // the settings object loaded.
    bool FreshUpdateVersion;

    // ---- editor ----
    // The editor window plugs its cell rules and filing prompts, its tool-bar items, the
    // carry-over cells of FORM.SAVETOLOCAL and its export hook (which also keeps a copy of each
    // XML part after every save) into the editor; else only the navigation pane's hooks and the
    // export command itself, and only the editor frame TEditKVFrame keeps such cells.
    bool EditorPlugsRules;

    // ---- declaration files (the editor's export command) ----
    // The export's own refusals and notices: the B-class refusal, the property messages and the
    // related-party reminder of the 2014 to 2018 annual returns, the annual return's notices
    // before the export, the summary filing's stop text and the note on missing statements.
    bool ExportChecksAndNotices;
    // The warning that ends the export of a form without declaration parts.
    const char* NoDeclarationPartsWarning;
    // The companion forms' files in the account's folder that an annual return takes along:
    // a file mask in which {begin} and {end} stand for the period's days as yyyymmdd and {tpid}
    // for the taxpayer ID; and the rules that recognise and label them.
    const char* CompanionMask;
    std::vector<TCompanionRule> CompanionRules;
    // The period folder lies in the export root "所得税申报报盘文件" of the chosen folder, beside
    // the form's backup archive with its readme and, when the user asks for it, the Excel copy;
    // else directly in the chosen folder, alone.
    bool ExportRootWithBackup;
    // The 2013 accounting parts take the account's accounting system as their folder.
    bool AccountingSystemLabels;

    // ---- editor's navigation pane ----
    // Its groups in order (name, caption).
    std::vector<std::pair<const char*, const char*>> PaneGroups;
    // The groups shown whether or not the period lists a form of theirs.
    std::vector<const char*> PaneGroupsAlwaysShown;
    // The form types only this build gives a group (the 2014 related-party report, the 2012
    // B-class prepayments, the 2013 branch return, the liquidation return), the captions the
    // record-filing and 2014 reports give their group, and the related-party group shown only
    // while its form type exists.
    bool PaneLaterTypes;
    // The new-form links of the earlier build: a ledger, a related-party report and an
    // accounting report for a period that lists any of them or an annual return; else the
    // related-party report (while its type exists) and the accounting report for a period
    // without an annual return.
    bool PaneLedgerLink;
};

extern const TEditionVariant LaterEdition;
extern const TEditionVariant EarlierEdition;

// The build in use: the later one until a package chooses.
const TEditionVariant& Edition();
// Makes Variant the build in use (tests switch builds with it).
void UseEdition(const TEditionVariant& Variant);
// A package's initialisation: makes Variant the build in use and registers the regional login,
// main and workspace windows by name.
void RegisterEdition(const TEditionVariant& Variant);

} // namespace vexa
