// The table of the two builds. Read it column by column: each field's comment in the header
// says what the later build does when it is on.
#include "edition/common/unitEditionVariant.h"

#include "edition/common/formKorvanLogin.h"
#include "edition/common/formKorvanMain.h"
#include "edition/common/formTaxEitMain.h"
#include "edition/common/frameKorvanEitMain.h"

namespace vexa {

// Holds two complete sets of build settings and the one pointer that says which set is in force.
// RegisterEdition passes its choice to UseEdition, which redirects the pointer, and Edition() then
// hands the chosen table to its callers, so code can read a field instead of testing which build
// it runs in. Later is not simply "everything on": AccountingStandardQuestion and PaneLedgerLink
// are false here and true in the other table. Both tables name the same fields; a field left out
// of one would compile and silently take its default, so add new ones to both, in declaration
// order, as designated initializers require.
const TEditionVariant LaterEdition = {
    .Package = "korvanfull",
    .AnnualReturns = "TAX_QYSDSND_JMA;TAX_QYSDSND_JMB;TAX_QYSDSND_FJMA;TAX_QYSDSND_FJMB;"
                     "TAX_QYSDSND_2014_JMA;TAX_QYSDSND_2017_JMA;TAX_QYSDSND_2018_JMA",
    .ReportsCreatedTogether = "TAX_TZ;TAX_GLYWWLBGB;TAX_KJBB2013",
    .TypesInSortOrder = true,
    .RelatedPartyNote = true,
    .ModeOnlyForSingleRegion = true,
    .DateEditsSnapPeriod = true,
    .Version2018Rule = true,
    .RecordFilingItems = true,
    .TypeComboHint = true,
    .DateBoxWidth = 0,
    .IndependentFilingQuestion = true,
    .AccountingStandardQuestion = false,
    .AccountManagerNote = "下列设置将做为下次创建报表时的默认值",
    .WidenRowHeaders = true,
    .CrossRegionRowFollowsTaxMark = true,
    .SykjzdRules = {{"0", {2, 3, 1}, 1, 3, "0"},
                    {"1", {4, 5, 6, 7, 2, 3, 1}, 4, 7, "0"},
                    {"2", {8, 9, 2, 3, 1}, 8, 9, "8"}},
    .EmptyTextFailsRequired = true,
    .WritesEditionSwitch = true,
    .DeleteRemovesCopies = true,
    .DeleteAccountRemovesCells = true,
    .OwnBackupWindow = true,
    .BackupMenuCaption = "数据备份\\恢复",
    .FormGridOwnLook = true,
    .OpenChecksVersion2018 = true,
    .SwapsDeliveredUpdater = true,
    .LoginQrCode = true,
    .FreshUpdateVersion = true,
    .EditorPlugsRules = true,
    .ExportChecksAndNotices = true,
    .NoDeclarationPartsWarning = "该报表没有申报报盘文件, 不需要导出！",
    .CompanionMask = "*{begin}_{end}_{tpid}*.xml",
    .CompanionRules = {{"taxML_QysdsGlqyNd", "关联业务往来报告表", "关联表"},
                       {"", "", "会计报表"},
                       {"taxML_TZ", "台帐", "台帐"},
                       {"taxML_Qysds2008HznsFzjgFpb", "汇总纳税分支机构分配表",
                        "汇总纳税分支机构分配表"},
                       {"taxML__sbbQysds2008FjmKjbgb", "扣缴企业所得税报告表",
                        "扣缴企业所得税报告表"}},
    .ExportRootWithBackup = true,
    .AccountingSystemLabels = true,
    .PaneGroups = {{"nbgYJ", "预缴申报表"},
                   {"nbgYJ2012", "预缴申报表"},
                   {"nbgND", "年度申报表"},
                   {"nbgGL", "关联交易报告表"},
                   {"nbgCW", "会计报表"},
                   {"nbgTZ", "台帐"},
                   {"nbgKJ", "扣缴报表"},
                   {"nbgGZDG", "审计底稿"},
                   {"nbgFZ", "分支机构分配表"},
                   {"nbgBA", "关联业务往来报告表(2014旧版)"},
                   {"nbgNDFZ2013", "2013分支机构企业所得税年度纳税申报（A类）"},
                   {"nbgQYQS", "企业清算所得税申报表"}},
    .PaneGroupsAlwaysShown = {},
    .PaneLaterTypes = true,
    .PaneLedgerLink = false,
};

// Several entries share a key with the later table but differ in content, so compare values as
// well as keys. AnnualReturns has four names against seven there, and nbgBA carries another
// caption. CompanionRules keeps the same captions in the same order while its first and last
// patterns differ, and CompanionMask puts {tpid} before the dates instead of after them. The three
// keys in PaneGroupsAlwaysShown also appear in PaneGroups; keep the spellings identical when
// renaming one.
const TEditionVariant EarlierEdition = {
    .Package = "korvan",
    .AnnualReturns = "TAX_QYSDSND_JMA;TAX_QYSDSND_JMB;TAX_QYSDSND_FJMA;TAX_QYSDSND_FJMB",
    .ReportsCreatedTogether = "TAX_TZ;TAX_GLYWWLBGB",
    .TypesInSortOrder = false,
    .RelatedPartyNote = false,
    .ModeOnlyForSingleRegion = false,
    .DateEditsSnapPeriod = false,
    .Version2018Rule = false,
    .RecordFilingItems = false,
    .TypeComboHint = false,
    .DateBoxWidth = 100,
    .IndependentFilingQuestion = false,
    .AccountingStandardQuestion = true,
    .AccountManagerNote = "下列设置将做为下次创建报表时的默认值。",
    .WidenRowHeaders = false,
    .CrossRegionRowFollowsTaxMark = false,
    .SykjzdRules = {{"0", {1, 2, 3}, 1, 3, "0"},
                    {"1", {4, 5, 6}, 4, 7, "0"},
                    {"2", {3}, 0, -1, "3"}},
    .EmptyTextFailsRequired = false,
    .WritesEditionSwitch = false,
    .DeleteRemovesCopies = false,
    .DeleteAccountRemovesCells = false,
    .OwnBackupWindow = false,
    .BackupMenuCaption = "备份数据",
    .FormGridOwnLook = false,
    .OpenChecksVersion2018 = false,
    .SwapsDeliveredUpdater = false,
    .LoginQrCode = false,
    .FreshUpdateVersion = false,
    .EditorPlugsRules = false,
    .ExportChecksAndNotices = false,
    .NoDeclarationPartsWarning = "该报表不支持导出申报报盘文件！",
    .CompanionMask = "*TaxMLJz_{tpid}_*_{begin}_{end}*.xml",
    .CompanionRules = {{"BDA0610068", "关联业务往来报告表", "关联表"},
                       {"", "", "会计报表"},
                       {"taxML_TZ", "台帐", "台帐"},
                       {"taxML_Qysds2008HznsFzjgFpb", "汇总纳税分支机构分配表",
                        "汇总纳税分支机构分配表"},
                       {"BDA0610134", "扣缴企业所得税报告表", "扣缴企业所得税报告表"}},
    .ExportRootWithBackup = false,
    .AccountingSystemLabels = false,
    .PaneGroups = {{"nbgYJ", "预缴申报表"},
                   {"nbgYJ2012", "预缴申报表2012版"},
                   {"nbgND", "年度申报表"},
                   {"nbgGL", "关联交易报告表"},
                   {"nbgCW", "会计报表"},
                   {"nbgTZ", "台帐"},
                   {"nbgKJ", "扣缴报表"},
                   {"nbgGZDG", "审计底稿"},
                   {"nbgFZ", "分支机构分配表"},
                   {"nbgBA", "涉税文书"}},
    .PaneGroupsAlwaysShown = {"nbgTZ", "nbgKJ", "nbgFZ"},
    .PaneLaterTypes = false,
    .PaneLedgerLink = true,
};

namespace {

// Starts at the later table, so Edition() has a target even if no edition was ever selected. The
// address is a constant, which sets the pointer before any dynamic initializer runs; that does not
// promise the table's own fields are filled by then.
const TEditionVariant* current = &LaterEdition;

} // namespace

// Returns the table itself, not a copy. A reference kept across a later UseEdition call still
// shows the old edition, so call this again after a switch.
const TEditionVariant& Edition() {
    return *current;
}

// Keeps only the address, so Variant must outlive every later Edition() call; a temporary would
// bind to the parameter and leave the pointer dangling. The switch applies to the whole process
// and takes no lock.
void UseEdition(const TEditionVariant& Variant) {
    current = &Variant;
}

// Selects the table before registering the windows, so anything that reads Edition() during
// registration already sees the chosen build. The same four window classes are registered for
// either variant; calling UseEdition alone changes the settings and registers none.
void RegisterEdition(const TEditionVariant& Variant) {
    UseEdition(Variant);
    RegisterWindowClass<TKorvanLoginForm>();
    RegisterWindowClass<TKorvanMainForm>();
    RegisterWindowClass<TTaxEitMainForm>();
    RegisterWindowClass<TKorvanEitMainFrame>();
}

} // namespace vexa
