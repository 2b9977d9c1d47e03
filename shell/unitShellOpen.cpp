/*
 * Filters a target before handing it to the desktop. ShellOpen trims it, passes web links straight
 * on, and accepts other text only if it names an existing regular file. The hand-over goes through
 * a replaceable opener, with a desktop one as fallback.
 */
#include "shell/unitShellOpen.h"

#include "platform/rtl/SysUtils.h"

#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace vexa {
namespace {

class TDesktopOpener : public TShellOpener {
public:
    bool Open(const std::string& Target, bool IsFile) override {
        const QString text = QString::fromStdString(Target);
        return QDesktopServices::openUrl(IsFile ? QUrl::fromLocalFile(text)
                                                : QUrl(text, QUrl::StrictMode));
    }
};

// Not owned: whoever installs an opener must keep it alive until it is replaced.
TShellOpener* installed = nullptr;

} // namespace

TShellOpener::~TShellOpener() = default;

TShellOpener& ShellOpener() {
    static TDesktopOpener desktop;
    return installed != nullptr ? *installed : desktop;
}

// Returning the previous opener lets the caller restore it afterwards.
TShellOpener* SetShellOpener(TShellOpener* Opener) {
    TShellOpener* previous = installed;
    installed = Opener;
    return previous;
}

bool IsWebLink(const std::string& Target) {
    const QUrl url(QString::fromStdString(rtl::Trim(Target)), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool ShellOpen(const std::string& Target) {
    const std::string trimmed = rtl::Trim(Target);
    if (trimmed.empty())
        return false;
    if (IsWebLink(trimmed))
        return ShellOpener().Open(trimmed, false);
    // Anything with a scheme that is not a web link (mailto:, file:, javascript:, ...) is
    // refused rather than guessed at.
    if (trimmed.find("://") != std::string::npos)
        return false;
    // Text like "mailto:name" has no "://" and arrives here, where it counts as a file name and
    // fails unless such a file exists.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(trimmed, error);
    if (error || !std::filesystem::is_regular_file(path, error))
        return false;
    return ShellOpener().Open(path.lexically_normal().string(), true);
}

} // namespace vexa
