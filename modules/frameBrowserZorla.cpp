#include "modules/frameBrowserZorla.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"

#include <QUrl>

namespace vexa {

bool MayPostCredentials(const std::string& PageURL, const std::string& ServiceURL) {
    const QUrl page(QString::fromStdString(PageURL), QUrl::StrictMode);
    const QUrl service(QString::fromStdString(ServiceURL), QUrl::StrictMode);
    return page.isValid() && service.isValid() &&
           page.scheme().compare("https", Qt::CaseInsensitive) == 0 && !page.host().isEmpty() &&
           page.host().compare(service.host(), Qt::CaseInsensitive) == 0;
}

void TBrowserZorlaFrame::SetActive(bool Value) {
    if (Value) {
        ClearParameters();
        const std::string url = Module() != nullptr ? Module()->URL : std::string();
        const TVexaUserProfile* user = VexaUserHelper->GetCurrentUserProfile();
        if (user != nullptr &&
            MayPostCredentials(url, VexaSystemConfig->VexaServiceURLSecurity())) {
            AddPostParameter("loginName", user->userName);
            AddPostParameter("loginPassword", user->password);
            AddPostParameter("loginname", user->userName);
            AddPostParameter("password", user->password);
        }
        SetURL(url);
    }
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
