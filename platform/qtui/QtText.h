// Text between Qt widgets and the system's UTF-8 strings, in one place so that every window
// converts and trims by the same rule.
#pragma once

#include <QString>

#include <string>

class QLineEdit;

namespace vexa::qtui {

// A UTF-8 string as Qt text.
QString QText(const std::string& Text);

// What a line edit holds, as UTF-8, without the blanks around it (the rule of rtl::Trim).
std::string TrimmedText(const QLineEdit* Edit);

} // namespace vexa::qtui
