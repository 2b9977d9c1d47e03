// Splitting a delimited text as the classic string list does: fields end at the delimiter and
// also at blanks and control characters outside quotes; a quoted field keeps them, and a
// doubled quote inside it stands for one quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::rtl {

// The fields of text. Blanks around fields are skipped; a delimiter at the very end adds an
// empty field; an empty or blank text gives none.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter,
                                            char quote = '"');

} // namespace vexa::rtl
