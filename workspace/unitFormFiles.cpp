#include "workspace/unitFormFiles.h"

#include "core/database/dmFormData.h"
#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitVexaException.h"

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

std::vector<std::string> TemplateSearchPath(const std::string& Type, int Year) {
    const std::string root = VexaTemplateDir();
    std::vector<std::string> path;
    if (IsBareFileName(Type) && Year > 0)
        path.push_back(root + "ndmb/" + Type + "/" + std::to_string(Year) + "/");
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
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? FileName.substr(0, dot) : FileName) + Ext;
}

} // namespace vexa
