// The miscellaneous helper: the code tables with their cache of parsed documents, and the
// start-up and maintenance services that the host program and other packages call (the
// template XML folder conversion, opening and closing the database, SQL scripts and the
// pending update script, the loader swap and the run-time packages named in the settings).
#pragma once

#include "core/database/dmMisc.h"
#include "core/utils/unitVexaClasses.h"
#include "core/xml/XXmlDom.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// One parsed code-table document as the cache VexaCodeTables holds it.
class TCodeTableDocument : public TObject {
public:
    TRef<TXmlDDocument> Document; // the parsed document
};

// The miscellaneous helper. Main thread only. Raises EXmlError (a TVexaException) for a code
// table that does not parse and EPlatformError (dataset::EDatabaseError) when the database fails.
class TVexaMiscHelper {
public:
    // Converts the template XML folder (XmlDirUTF8Encode); never raises.
    TVexaMiscHelper();
    // Frees the code-table cache VexaCodeTables.
    ~TVexaMiscHelper();
    TVexaMiscHelper(const TVexaMiscHelper&) = delete;
    TVexaMiscHelper& operator=(const TVexaMiscHelper&) = delete;

    // ---- Code tables ---------------------------------------------------------------------

    // Code → Description of the CodeTable rows whose Name is LIKE Pattern.
    TCodeTableMap PrepareCodeTable(const std::string& Pattern);
    // Label of the first Category row whose Category is LIKE Pattern; "" when none.
    std::string QueryCategoryLabel(const std::string& Pattern);
    // Description of the CodeTable row named "CAT." + Code; "" when none.
    std::string QueryCodeLabel(const std::string& Code);
    // The document text of the code table Name: its CodeXml, else the UTF-8 file form text of
    // its CodeFileName (in <root>template/xml/ when SubDirType is empty, else a complete
    // path); "" when there is neither.
    std::string GetCodeTableXml(const std::string& Name);
    // The parsed document of the code table Name (any letter case) from the cache, parsed and
    // cached on first use; nullptr when it has no text or its text does not parse (the next
    // request tries again). The cache keeps ownership.
    TXmlDDocument* GetCodeTableXmlDom(const std::string& Name);
    // Parses Xml as the document of the code table Name and caches it; an empty Xml does
    // nothing. A cached document takes the new content in place, so that a pointer handed out
    // earlier stays valid. A text that does not parse is reported through OnCodeTableError and
    // leaves the cache as it was: a broken document is never handed out as the code table.
    void SetCodeTable(const std::string& Name, const std::string& Xml);
    // Shows a code-table parse error ("代码表报文解析错误: " and the reason); the window layer
    // sets its error box here. By default the text goes to ErrorLog.txt.
    std::function<void(const std::string&)> OnCodeTableError;

    // ---- Start-up and maintenance ----------------------------------------------------------

    // Opens the main database (VexaDM); raises when it cannot, or when VexaDM does not exist.
    void OpenDB();
    // Closes the main database (VexaDM); raises when VexaDM does not exist.
    void CloseDB();
    // Runs <root>dbupdate.sql, one statement per line, in one transaction when the file exists.
    // On success the file is deleted. On failure nothing of it stays applied, the error goes to
    // VexaLog.txt and the script is kept as <root>dbupdate-<yyyymmddhhnnss>.failed.sql, so that
    // it can be mended and run again. Never raises.
    void ExecuteDBScriptUpdate();
    // Runs each line of Lines (blank lines skipped) as one SQL statement in one transaction
    // over all tables and returns the total of rows affected; 0 for null or no lines (no
    // transaction is started) and 0 after any failure, when everything is rolled back.
    int ExecuteDBScript(const std::vector<std::string>* Lines);
    // Puts a waiting new loader <root>bin/VexaLoader_new in place of <root>bin/VexaLoader with
    // one atomic rename, so that there is a loader at every moment. Errors are ignored.
    void UpdateVexaLoader();
    // Loads the run-time packages of the comma-separated List (untrimmed, ending at its first
    // empty item) from <root>bin/, in order. A package that cannot be loaded raises
    // classreg::EPackageError and the ones after it are not loaded.
    void LoadBplPackages(const std::string& List);
    // Converts every <root>template/xml/*.xml file into <name up to its first ".">.dat in the
    // UTF-8 file form and deletes it; a file that cannot be read as UTF-8 or written stays.
    void XmlDirUTF8Encode();

private:
    // The rows affected, or nothing after a failure (rolled back), with its reason in Error.
    std::optional<int> RunScript(const std::vector<std::string>& Lines, std::string& Error);
};

// The helper, created when the core loads.
extern TVexaMiscHelper* VexaMiscHelper;

} // namespace vexa
