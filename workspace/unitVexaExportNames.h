// Names of the files a form exports: the declaration XML files with their default names from
// the template's sheet controls and form properties, the date and keyed name patterns, and
// the one check every export file and folder name passes before it reaches the disk.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "platform/rtl/DateTime.h"

#include <memory>
#include <string>

namespace vexa {

class TVexaTemplate;

// The most bytes an export file name may take.
inline constexpr std::size_t MaxExportNameBytes = 200;

// Name as a bare file name: path separators, NUL and control characters become "_", a name of
// dots only becomes "_", and a name over MaxExportNameBytes is cut at a whole character before
// its extension.
std::string CheckedExportFileName(const std::string& Name);

// What the names of one form are made of.
struct TExportNameParts {
    std::string FullName;   // the account's full name
    std::string TaxPayerID; // the account's taxpayer id
    std::string Caption;    // the edit window's caption
    rtl::TDateTime Begin = 0;
    rtl::TDateTime End = 0;
};

// A keyed pattern ("NSRMC_SSSQ_XH,<format>"): the format filled with the full name, the
// period text and the number text, then Ext. Empty for another key or a format that fails.
std::string DefExportFileName(const std::string& Pattern, const std::string& Ext,
                              const TExportNameParts& Parts);
// A name text of either kind (a comma makes it keyed, else a date pattern filled with the
// period's begin, end and the taxpayer id); empty when it does not resolve.
std::string ResolveExportName(const std::string& Text, const std::string& Ext,
                              const TExportNameParts& Parts);

// The XML files the form exports, each with its sheet's page index (-1: the whole form) as a
// TVTIndexObject. ByDataFile names them after the data file DataFileName; otherwise by the
// sheet controls, FORM.ExportFileNamePattern, or the caption and period; an empty list when
// FORM.CANHASNOEXPORTFILE says the form exports none. Every name is checked.
std::unique_ptr<TStringList> ExportXmlList(TVexaTemplate& Form, bool ByDataFile,
                                           const std::string& DataFileName,
                                           const TExportNameParts& Parts);

} // namespace vexa
