// The text a rich-text (RTF) document shows, for plain text views of description files: the
// paragraphs and the characters of the document body, without fonts, colours, pictures or
// the document's tables of fonts, colours, styles and information.
#pragma once

#include <string>
#include <string_view>

namespace vexa::rtl {

// The UTF-8 text of an RTF document: "\par" and "\line" end lines, "\tab" is a tab, "\'hh"
// bytes are read as GBK (the code page of the system's documents), "\uN" is the Unicode
// character N (its fallback characters skipped). Groups that are destinations ("\*", font,
// colour and style tables, information, pictures, headers and footers) show nothing. A text
// that is no RTF document is returned as it is.
std::string RtfToPlainText(std::string_view rtf);

} // namespace vexa::rtl
