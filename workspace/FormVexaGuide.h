// The filling guide window: the guide entries of a declaration form (per sheet and form item,
// how to fill its cells), opened on the entry that covers the editor's active cell, with a
// keyword search and the bureau's online consultation page.
#pragma once

#include "engine/unitVexaFormReference.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace vexa {

namespace web {
class TWebView;
} // namespace web

// "填表指南", client 651 × 511. One window, made on first use; closing hides it.
class TFrmVexaFormGuide : public QDialog {
    Q_OBJECT
public:
    explicit TFrmVexaFormGuide(QWidget* Owner = nullptr);
    ~TFrmVexaFormGuide() override;

    // Shows the guide of FormTypeName for the sheets SheetIndexes (comma-separated page
    // indices) on the entry of cell CellText of page SheetIndex (negative: the first entry),
    // modally. The entries are read again only for another form type or sheet list.
    static void ShowVexaFormGuide(const std::string& FormTypeName, int SheetIndex,
                                  const std::string& CellText, const std::string& SheetIndexes);
    // Runs with the window before it is shown modally (tests look and close here).
    static std::function<void(TFrmVexaFormGuide&)> OnShowing;

    void InitListByFormName(const std::string& FormTypeName, const std::string& SheetIndexes);
    void ClearForm();
    // The first item of the first sheet.
    void SetValueToControl();
    // The item of the sheet whose cells include CellText.
    void SetValueToControlByCell(int SheetIndex, const std::string& CellText);
    // The entries of the selected item into the list.
    void TvFormsClick();
    // The selected entry's content into the memo.
    void lvGuideListSelectItem();
    void BtnSearchClick();

    QTabWidget* pgcMain;
    QWidget* tabFormGuide;
    QWidget* tab; // "在线咨询"
    QTreeWidget* TvForms;
    QLineEdit* EdText;
    QPushButton* BtnSearch;
    QTreeWidget* lvGuideList;
    QPlainTextEdit* mmContent;
    QPlainTextEdit* cxMemo2;
    QPushButton* cxButton1;
    QLabel* lblRelatedDiscuss;
    QWidget* WebBrowser1; // the consultation page's place; its view is made when shown

    std::string FormTypeName; // of the last call
    std::string SheetIndexes;
    TVexaFormReferenceList Entries; // owned

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The consultation page, when a portal host is set.
    void OpenConsultation();

    std::unique_ptr<web::TWebView> view_;
};

// The window, made by its first caller; null before.
extern TFrmVexaFormGuide* FrmVexaFormGuide;

// The setting that names the host of the bureau's consultation portal; empty: none.
inline constexpr const char* ConsultationHostKey = "TAX.CONSULTATIONHOST";

} // namespace vexa
