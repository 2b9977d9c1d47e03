/*
 * Posts a fixed invoice query to the bureau's site when the page is activated and shows the
 * reply's text when it is left. SetActive fills the post parameters from the constants and the
 * configured host, then hands over to the inherited SetActive. The load handlers set in the
 * constructor keep pageText_ in step with the page, and leaving reads it from there.
 */
#include "workspace/frameSubmitBrowserPopup.h"

#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "workspace/frameEdit_Submit.h"

#include <cstdio>

namespace vexa {

std::string OnlineTaxQueryXml() {
    return std::string(
               "<?xml+version=\"1.0\"+encoding=\"utf-8\"+standalone=\"yes\"?><taxML><fpdm>") +
           OnlineTaxQueryInvoiceCode + "</fpdm></taxML>";
}

std::string UrlEncodeKeepingPlus(const std::string& Text) {
    std::string encoded;
    // The bytes are taken as unsigned: a negative one, widened to int, would print as more than
    // two digits. "<" (0x3C) becomes "%3C".
    for (const unsigned char c : Text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '+';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

TSubmitBrowserPopupFrame::TSubmitBrowserPopupFrame(QWidget* Owner) : TBrowserPopupFrame(Owner) {
    // A new load drops the old text at once, so leaving the page before the load ends shows no
    // box.
    connect(wbMain, &web::TWebView::LoadStarted, this, [this] { pageText_.clear(); });
    connect(wbMain, &web::TWebView::LoadFinished, this, [this] {
        wbMain->RunJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                              web::TScriptWorld::Isolated, [this](const QVariant& Text) {
                                  pageText_ = Text.toString().toStdString();
                              });
    });
}

void TSubmitBrowserPopupFrame::SetActive(bool Value) {
    if (Value) {
        std::string host = VexaSystemConfig->GetGlobalValue(OnlineTaxHostSetting);
        if (host.empty())
            host = DefaultOnlineTaxHost;
        ClearParameters();
        AddPostParameter("sid", OnlineTaxQuerySid);
        AddPostParameter("requestXml", OnlineTaxQueryXml());
        AddPostParameter("requestXml", UrlEncodeKeepingPlus(OnlineTaxQueryXml()));
        SetURL("http://" + host + OnlineTaxQueryPath);
    } else if (Active() && !pageText_.empty()) {
        MessageBoxPresenter().Show({"", pageText_, MB_OK, this});
    }
    // The inherited call comes last because Active() above must still give the state before the
    // change.
    TBrowserPopupFrame::SetActive(Value);
}

std::string TSubmitBrowserPopupFrame::GetOnlineTaxParam(const std::string& UrlId) const {
    return OnlineTaxParam(VexaGlobals->CurrentAccountID, UrlId);
}

} // namespace vexa
