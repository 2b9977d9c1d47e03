/*
 * Converts UTF-8 strings to Qt text and back; a line edit's text is converted first, then trimmed.
 */
#include "platform/qtui/QtText.h"

#include "platform/rtl/SysUtils.h"

#include <QLineEdit>

namespace vexa::qtui {

QString QText(const std::string& Text) {
    return QString::fromStdString(Text);
}

std::string TrimmedText(const QLineEdit* Edit) {
    return rtl::Trim(Edit->text().toStdString());
}

} // namespace vexa::qtui
