// Fuzzing steps over the parsers that write into the local database: the taxpayer import and
// the backup restore (its item list, and the whole archive). Each runs in a scratch
// installation with a database of its own; whatever an input does is undone before the next.
#pragma once

#include "core/tests/TestRoot.h"

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaFormBackup.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaException.h"
#include "core/xml/XXmlDom.h"
#include "platform/crypto/Base64.h"
#include "platform/rtl/FileIO.h"
#include "platform/zip/Zip.h"
#include "testsupport/FuzzSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vexa::coretest {

// A scratch installation with an open database.
class TDatabaseSandbox {
public:
    explicit TDatabaseSandbox(const std::string& name)
        : sandbox_(name), root_(sandbox_.Path() / "root"), dm_(std::make_unique<TVexaDM>()) {
        dm_->Execute("INSERT INTO FormType (ID, Name, Description) VALUES (901, 'FZ', 'fuzz')");
        dm_->Execute("INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, "
                     "DefaultValue) VALUES ('TAX', 'INFO', 'HY', 'h', '0')");
    }

    const std::filesystem::path& Root() const { return root_.Path(); }

    // The number of rows of the tables that imports and restores write.
    std::string Rows() const {
        std::string rows;
        for (const char* table : {"Account", "AccountProp", "Form", "UserAccount"})
            rows += std::to_string(Count(table)) + " ";
        return rows;
    }

    // Removes what an input wrote: rows and the accounts' folders.
    void Clear() const {
        for (const char* table : {"Account", "AccountProp", "Form", "UserAccount"})
            dm_->Execute(std::string("DELETE FROM ") + table);
        for (const auto& entry : std::filesystem::directory_iterator(root_.Path() / "data"))
            if (entry.is_directory())
                std::filesystem::remove_all(entry.path());
    }

private:
    int Count(const char* table) const {
        dataset::TQuery query(VexaDatabaseName);
        query.SetSQL(std::string("SELECT COUNT(*) AS N FROM ") + table);
        query.Open();
        return query.FieldByName("N").AsInteger();
    }

    testsupport::TFuzzSandbox sandbox_;
    TTestRoot root_;
    std::unique_ptr<TVexaDM> dm_;
};

// The taxpayer import of both document shapes, inside a transaction that is rolled back.
inline void FuzzImport(const TDatabaseSandbox& box, const std::string& input) {
    VexaDM->StartTransaction(nullptr);
    try {
        VexaAccountImporter->ImportAccountInfoFromStream(-1, "pw", "login", input, true);
    } catch (const std::exception&) {
        // malformed documents and documents without their groups fail with their reason
    }
    try {
        TXmlDDocument doc;
        doc.LoadXML(input);
        VexaAccountImporter->ImportAccountInfoFromXML(-1, "pw", "login", doc, true);
    } catch (const std::exception&) {
    }
    VexaDM->Rollback();
    if (box.Rows() != "0 0 0 0 ")
        std::abort();
}

// A restore of an archive: it merges whole or changes nothing.
inline void FuzzRestoreArchive(const TDatabaseSandbox& box, const std::string& path) {
    const std::string before = box.Rows();
    bool merged = false;
    try {
        merged = RestoreFormList(path);
    } catch (const std::exception&) {
    }
    if (!merged && box.Rows() != before)
        std::abort();
    for (const char* left : {"Backup", "BackupRestore"})
        if (std::filesystem::exists(box.Root() / "data" / left))
            std::abort();
    box.Clear();
}

// A restore of an archive whose item list is the input (in the UTF-8 file form).
inline void FuzzBackupList(const TDatabaseSandbox& box, const std::string& input) {
    const std::string path = (box.Root() / "list.zip").string();
    zip::TZipWriter writer(path, GetDirZipPassword());
    writer.AddBytes("formdata.xml", "\xEF\xBB\xBF" + crypto::Base64EncodeMime(input));
    writer.Commit();
    FuzzRestoreArchive(box, path);
}

// A restore of the input as the backup archive itself.
inline void FuzzBackupZip(const TDatabaseSandbox& box, const std::string& input) {
    const std::string path = (box.Root() / "input.zip").string();
    rtl::WriteFileAtomically(path, input);
    FuzzRestoreArchive(box, path);
}

} // namespace vexa::coretest
