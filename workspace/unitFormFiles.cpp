/*
 * Builds the paths of a form's data file and of its type's template files from names that rows and
 * templates supply. TemplateYear picks a year set, TemplateSearchPath turns it into an ordered
 * folder list, and FindTemplateFile takes the first hit. A bad name raises in JoinBareName but
 * yields a fallback value elsewhere. Nothing is cached, so each lookup reads the disk again.
 */
#include "workspace/unitFormFiles.h"

#include "core/database/dmFormData.h"
#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <filesystem>

namespace vexa {

std::string JoinBareName(const std::string& Dir, const std::string& Name) {
    if (!IsBareFileName(Name))
        throw TVexaException("不是有效的文件名：" + Name);
    return Dir + Name;
}

std::string FormDataFilePath(int AccountID, const std::string& URL) {
    const std::string dir = VexaFormDataDir(AccountID);
    return IsBareFileName(URL) ? dir + URL : dir;
}

int TemplateYear(const std::string& Type, int Year) {
    if (!IsBareFileName(Type))
        return 0;
    std::vector<int> years;
    // With the error code, a type without a folder gives an empty loop instead of an exception,
    // and the result is 0.
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(VexaTemplateDir() + "ndmb/" + Type, error)) {
        int year = 0;
        if (entry.is_directory(error) &&
            rtl::TryDecimalToInt(entry.path().filename().string(), year))
            years.push_back(year);
    }
    if (years.empty())
        return 0;
    std::sort(years.begin(), years.end());
    // For the years 2015, 2018 and 2021, Year 2019 lands on 2021 and steps back to 2018; Year 2010
    // lands on the first, so 2015 is used.
    const auto after = std::upper_bound(years.begin(), years.end(), Year);
    return after == years.begin() ? years.front() : *(after - 1);
}

std::vector<std::string> TemplateSearchPath(const std::string& Type, int Year) {
    const std::string root = VexaTemplateDir();
    std::vector<std::string> path;
    if (const int year = TemplateYear(Type, Year); year > 0)
        path.push_back(root + "ndmb/" + Type + "/" + std::to_string(year) + "/");
    path.push_back(root);
    return path;
}

std::string FindTemplateFile(const std::string& Type, int Year, const std::string& Name) {
    if (!IsBareFileName(Name))
        return {};
    std::error_code error;
    for (const std::string& dir : TemplateSearchPath(Type, Year))
        if (std::filesystem::is_regular_file(dir + Name, error))
            return dir + Name;
    return {};
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
    const std::size_t slash = FileName.rfind('/');
    const std::size_t dot = FileName.rfind('.');
    // A dot in a folder name is no extension: "a.b/c" with ".xml" becomes "a.b/c.xml".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? FileName.substr(0, dot) : FileName) + Ext;
}

} // namespace vexa
