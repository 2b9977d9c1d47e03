// Makes an installation's initial data: a fresh local database with the rows of every seed
// script (*.sql of the seed folder, in name order) and the built-in local user, staged as
// <root>data/VexaDB.db and packed as <root>init/data.zip, the archive the system reset puts
// back. The database is made exactly as the client makes one, in a working folder, so that the
// staged database and the archive hold the same rows.
//
//   vexa_seed <seed folder> <installation root>
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "modules/unitDataFolderArchive.h"
#include "shell/unitShellDefaults.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> SeedScripts(const fs::path& Folder) {
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder))
        if (entry.is_regular_file() && entry.path().extension() == ".sql")
            scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::string ReadWhole(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + File.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh database in Work/data/ with every script run in one transaction and the built-in
// local user.
void MakeDatabase(const fs::path& Work, const std::vector<fs::path>& Scripts) {
    vexa::VexaGlobals->RootPath = Work.string() + "/";
    vexa::TVexaDM dm;
    dm.StartTransaction(nullptr);
    try {
        for (const fs::path& script : Scripts)
            dm.dbMain.ExecuteScript(ReadWhole(script));
        dm.Commit(true);
    } catch (...) {
        dm.Rollback();
        throw;
    }
    vexa::EnsureBuiltInLocalUser();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vexa_seed <seed folder> <installation root>\n");
        return 2;
    }
    const fs::path seeds = argv[1];
    const fs::path root = argv[2];
    const fs::path work = root / ".seed";
    try {
        fs::remove_all(work);
        fs::create_directories(work / "data");
        MakeDatabase(work, SeedScripts(seeds));
        fs::create_directories(root / "init");
        fs::create_directories(root / "data");
        vexa::BackupDataFolder((work / "data/").string(), (root / "init" / "data.zip").string());
        // Replaced in one step, so that a client never opens half a database.
        fs::copy_file(work / "data" / "VexaDB.db", work / "VexaDB.db");
        fs::rename(work / "VexaDB.db", root / "data" / "VexaDB.db");
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexa_seed: %s\n", e.what());
        return 1;
    }
    return 0;
}
