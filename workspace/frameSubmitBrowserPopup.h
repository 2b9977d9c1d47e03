// The page of the online filing window: the bureau's query page, posted with the form type's
// service id when the page becomes active, and the page's text shown to the user when it is
// left. Also the bureau's login object of the selected account.
#pragma once

#include "core/browser/frameBrowserPopup.h"

#include <QPointer>

#include <string>

namespace vexa {

class TVexaEditFrame;

// The setting that names the host of the bureau's filing site.
inline constexpr const char* OnlineTaxHostSetting = "TAX.ONLINETAXHOST";
inline constexpr const char* DefaultOnlineTaxHost = "etax.lanchuan.example";
// The page the filing window opens, below that host.
inline constexpr const char* OnlineTaxQueryPath = "/etax/bizfront/dataQuery.do";
// The service id and the invoice code of the query the page is opened with.
inline constexpr const char* OnlineTaxQuerySid = "ETax.WS.IsZzszyfp.Fpcy";
inline constexpr const char* OnlineTaxQueryInvoiceCode = "144031900111";

// The query text posted to the page ("+" standing for blanks), and that text with every
// character but letters, digits, "-", "_", ".", "~" and "+" as "%" and two hexadecimal digits.
std::string OnlineTaxQueryXml();
std::string UrlEncodeKeepingPlus(const std::string& Text);

class TSubmitBrowserPopupFrame : public TBrowserPopupFrame {
    Q_OBJECT
public:
    explicit TSubmitBrowserPopupFrame(QWidget* Owner = nullptr);

    // Activation posts the query to the bureau's page ("sid", "requestXml" and "requestXml"
    // again URL-encoded); leaving an active page shows its text in a plain box.
    void SetActive(bool Value) override;
    // The service id of the form type being filed.
    void SetOnlineTaxSID(const std::string& Sid) { onlineTaxSID_ = Sid; }
    const std::string& OnlineTaxSID() const { return onlineTaxSID_; }
    // The bureau's login object of the selected account for the page UrlId (OnlineTaxParam).
    std::string GetOnlineTaxParam(const std::string& UrlId) const;
    // The text of the loaded page, read when it finished loading; "" before.
    const std::string& PageText() const { return pageText_; }

    QPointer<TVexaEditFrame> EditFrame; // the editor that files

private:
    std::string onlineTaxSID_;
    std::string pageText_;
};

} // namespace vexa
