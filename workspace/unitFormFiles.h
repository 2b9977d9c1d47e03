// Where the files of a form are: its data file in the account's folder, the files beside it,
// and the template files of its form type (import maps, .ini files), looked up by the form's
// year set. Names read from tables and templates are outside input: every path built from one goes
// through the checked join, so that no name leads out of the folder it is meant for.
#pragma once

#include <string>
#include <vector>

namespace vexa {

// Dir followed by Name when Name is a bare file name (not empty, not "." or "..", without "/",
// "\" or NUL); raises TVexaException naming it otherwise.
std::string JoinBareName(const std::string& Dir, const std::string& Name);

// The data file of a form in the account's data folder. A URL that is no bare file name gives
// the folder itself, which no load opens, so that a hostile row reads nothing outside data/.
std::string FormDataFilePath(int AccountID, const std::string& URL);

// The year set of template/ndmb/<Type>/ that a form of Year uses: the latest not after it,
// else the earliest; 0 when the type keeps no year sets (or Type is no bare name).
int TemplateYear(const std::string& Type, int Year);

// The folders searched for the files of a form type, in order: its year set
// (template/ndmb/<Type>/<year>/) when it has one, then template/.
std::vector<std::string> TemplateSearchPath(const std::string& Type, int Year);

// The first existing file Name in the search path of the type and year; "" when none has it
// or Name is no bare file name.
std::string FindTemplateFile(const std::string& Type, int Year, const std::string& Name);

// FileName with its extension (from the last "." of the name part) replaced by Ext (".xml").
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);

} // namespace vexa
