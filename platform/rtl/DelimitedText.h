// Splitting a text as the classic string list does: into the fields of a delimited text, where
// fields end at the delimiter and also at blanks and control characters outside quotes (a
// quoted field keeps them, and a doubled quote inside it stands for one quote), or into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::rtl {

// The fields of text. Blanks around fields are skipped; a delimiter at the very end adds an
// empty field; an empty or blank text gives none.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter,
                                            char quote = '"');

// The lines of text, ended by LF or CR LF; a final line end opens no further line, so an empty
// text gives none.
std::vector<std::string> SplitTextLines(std::string_view text);

} // namespace vexa::rtl
