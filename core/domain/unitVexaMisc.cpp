// The miscellaneous helper: code tables and the start-up and maintenance services.
#include "core/domain/unitVexaMisc.h"

#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitSystem_Text.h"
#include "core/utils/unitVexaClasses.h"
#include "core/utils/unitVexaException.h"
#include "platform/classreg/Package.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/DelimitedText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace vexa {

// Defined here, before the helper that frees it: objects of one file are destroyed in the
// reverse order of their definitions, so the cache outlives the helper's destructor. Defined
// in another file, it could be destroyed first and the helper would free it a second time.
std::unique_ptr<TVexaList> VexaCodeTables;

namespace {

TVexaMiscHelper miscHelperInstance;

TVexaDM& MainDM() {
    if (VexaDM == nullptr)
        throw TVexaException("The main data module does not exist");
    return *VexaDM;
}

bool IsBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The code-table cache, created on first use.
TVexaList& CodeTables() {
    if (!VexaCodeTables)
        VexaCodeTables = std::make_unique<TVexaList>(true);
    return *VexaCodeTables;
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

TVexaMiscHelper* VexaMiscHelper = &miscHelperInstance;

TVexaMiscHelper::TVexaMiscHelper()
    : OnCodeTableError([](const std::string& message) {
          try {
              SaveExceptionToErrorLogFile(message);
          } catch (const std::exception&) {
              // A log that cannot be written loses the line; the caller goes on without a table.
          }
      }) {
    try {
        XmlDirUTF8Encode();
    } catch (...) {
        // The core is loading: a folder that cannot be listed must not stop it.
    }
}

TVexaMiscHelper::~TVexaMiscHelper() {
    VexaCodeTables.reset();
}

// ---- Code tables -------------------------------------------------------------------------

TCodeTableMap TVexaMiscHelper::PrepareCodeTable(const std::string& Pattern) {
    return MiscDM->PrepareCodeTable(Pattern);
}

std::string TVexaMiscHelper::QueryCategoryLabel(const std::string& Pattern) {
    return MiscDM->QueryCategoryLabel(Pattern);
}

std::string TVexaMiscHelper::QueryCodeLabel(const std::string& Code) {
    return MiscDM->QueryCodeLabel(Code);
}

std::string TVexaMiscHelper::GetCodeTableXml(const std::string& Name) {
    std::string fileName, subDirType;
    const std::string xml = MiscDM->GetCodeTableXml(Name, fileName, subDirType);
    if (!xml.empty())
        return xml;
    if (fileName.empty())
        return {};
    const std::string path =
        subDirType.empty() ? VexaGlobals->RootPath + "template/xml/" + fileName : fileName;
    return IsRegularFile(path) ? LoadUTF8EncodeFile(path) : std::string();
}

TXmlDDocument* TVexaMiscHelper::GetCodeTableXmlDom(const std::string& Name) {
    if (!CodeTables().HasItem(Name))
        SetCodeTable(Name, GetCodeTableXml(Name));
    const auto cached = std::dynamic_pointer_cast<TCodeTableDocument>(CodeTables().GetObject(Name));
    return cached ? cached->Document.get() : nullptr;
}

void TVexaMiscHelper::SetCodeTable(const std::string& Name, const std::string& Xml) {
    if (Xml.empty())
        return;
    auto parsed = std::make_shared<TCodeTableDocument>();
    parsed->Document = MakeRef<TXmlDDocument>();
    try {
        parsed->Document->LoadXML(Xml);
    } catch (const std::exception& error) {
        if (OnCodeTableError)
            OnCodeTableError("代码表报文解析错误: " + std::string(error.what()));
        return;
    }
    TVexaList& cache = CodeTables();
    const auto cached = std::dynamic_pointer_cast<TCodeTableDocument>(cache.GetObject(Name));
    if (!cached) {
        cache.AddObject(Name, parsed);
        return;
    }
    // A document handed out earlier stays valid for its holder: the new content moves into it.
    TXmlDDocument& document = *cached->Document;
    document.RemoveAllChildren();
    while (TXmlDNode* child = parsed->Document->FirstChild())
        document.AppendChild(child);
}

// ---- Start-up and maintenance --------------------------------------------------------------

void TVexaMiscHelper::OpenDB() {
    MainDM().OpenDB();
}

void TVexaMiscHelper::CloseDB() {
    MainDM().CloseDB();
}

std::optional<int> TVexaMiscHelper::RunScript(const std::vector<std::string>& Lines,
                                              std::string& Error) {
    bool started = false;
    try {
        TVexaDM& dm = MainDM();
        dm.StartTransaction(nullptr);
        started = true;
        int total = 0;
        for (const std::string& line : Lines)
            if (!IsBlankLine(line))
                total += dm.Execute(line);
        dm.Commit(true);
        return total;
    } catch (const std::exception& error) {
        Error = error.what();
    }
    // Only a transaction this script started is rolled back, never one of a caller.
    if (started && VexaDM != nullptr && VexaDM->GetInTransaction()) {
        try {
            VexaDM->Rollback();
        } catch (const std::exception& error) {
            Error += "; rollback failed: " + std::string(error.what());
        }
    }
    return std::nullopt;
}

int TVexaMiscHelper::ExecuteDBScript(const std::vector<std::string>* Lines) {
    if (Lines == nullptr || Lines->empty())
        return 0;
    std::string error;
    return RunScript(*Lines, error).value_or(0);
}

void TVexaMiscHelper::ExecuteDBScriptUpdate() {
    const std::string path = VexaGlobals->RootPath + "dbupdate.sql";
    if (!IsRegularFile(path))
        return;
    std::string error;
    try {
        const std::vector<std::string> lines = rtl::SplitTextLines(ReadTextFile(path));
        if (lines.empty() || RunScript(lines, error).has_value()) {
            std::remove(path.c_str());
            return;
        }
    } catch (const std::exception& readError) {
        error = readError.what();
    }
    const std::string kept = VexaGlobals->RootPath + "dbupdate-" +
                             rtl::FormatDateTime("yyyymmddhhnnss", rtl::Now()) + ".failed.sql";
    std::rename(path.c_str(), kept.c_str());
    LogInfo("数据库升级脚本执行失败，已回滚并保存为 " + kept + ": " + error);
}

void TVexaMiscHelper::UpdateVexaLoader() {
    const std::string oldLoader = VexaGlobals->RootPath + "bin/VexaLoader";
    const std::string newLoader = oldLoader + "_new";
    if (!IsRegularFile(newLoader))
        return;
    // The new loader must start like the old one did.
    struct stat oldInfo {};
    if (stat(oldLoader.c_str(), &oldInfo) == 0)
        chmod(newLoader.c_str(), oldInfo.st_mode & 07777);
    std::rename(newLoader.c_str(), oldLoader.c_str());
}

void TVexaMiscHelper::LoadBplPackages(const std::string& List) {
    const std::string binDir = VexaGlobals->RootPath + "bin/";
    for (const std::string& name : SplitString(List, ',')) {
        if (name.empty())
            break;
        classreg::TPackageLoader::Instance().LoadPackage(name, binDir);
    }
}

void TVexaMiscHelper::XmlDirUTF8Encode() {
    const std::string dir = VexaGlobals->RootPath + "template/xml/";
    // In name order, so that of two files that make the same .dat the same one wins everywhere.
    std::vector<std::string> names = FindFileList(dir, "*.xml", false);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!IsRegularFile(dir + name))
            continue;
        try {
            const std::string text = LoadUTF8File(dir + name);
            if (text.empty())
                continue; // not UTF-8 (or nothing to convert): the file stays for a later look
            SaveUTF8EncodeFile(text, dir + name.substr(0, name.find('.')) + ".dat");
            std::remove((dir + name).c_str());
        } catch (const std::exception&) {
            // A file that cannot be read or written stays as it is; the next one goes on.
        }
    }
}

} // namespace vexa
