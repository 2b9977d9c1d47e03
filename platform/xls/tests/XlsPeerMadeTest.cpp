// Workbooks the peers write, shaped unlike our own fixtures: python3-xlwt writes one record by
// record (data/xlwt_workbook.py), LibreOffice writes a flat OpenDocument source with every kind
// of formula result, names, a hidden and an empty sheet (data/peer-features.fods), one with the
// objects of a real workbook: comments, a picture, validations, a link, a filter and a protected
// sheet (data/peer-objects.fods), and saves the xlwt workbook again in its own way. We read each as
// python3-xlrd reads it: sheets, names, merges, hidden rows and every value; and what we save of
// each, xlrd reads the same again and LibreOffice shows with the same values.
#include "platform/xls/Xls.h"

#include "LibreOfficeCsv.h"
#include "PeerTools.h"
#include "XlrdFacts.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::peers;

namespace {

// A fact cut to a readable length for a failure message.
std::string Shown(const std::string& fact) {
    return fact.size() <= 160
               ? fact
               : fact.substr(0, 160) + "… (" + std::to_string(fact.size()) + " bytes)";
}

// Every fact of one set that the other lacks, both ways.
void ExpectSameFacts(const std::set<std::string>& theirs, const std::set<std::string>& ours) {
    for (const std::string& fact : theirs)
        EXPECT_TRUE(ours.count(fact)) << "we lack: " << Shown(fact);
    for (const std::string& fact : ours)
        EXPECT_TRUE(theirs.count(fact)) << "xlrd lacks: " << Shown(fact);
}

class XlsPeerMade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const fs::path& dir = dir_->path;
        RunCommand("/usr/bin/python3 " VEXA_TEST_DATA_DIR "/xlwt_workbook.py '" +
                   (dir / "xlwt.xls").string() + "'");
        fs::create_directories(dir / "office");
        Soffice(dir, "xls",
                {VEXA_TEST_DATA_DIR "/peer-features.fods", VEXA_TEST_DATA_DIR "/peer-objects.fods",
                 dir / "xlwt.xls"},
                dir / "office");
        // What we save of each, as LibreOffice shows it.
        std::vector<fs::path> ours;
        fs::create_directories(dir / "ours");
        for (const fs::path& file : Files()) {
            ours.push_back(dir / "ours" / OursName(file));
            SaveXlsFile(*LoadXlsFile(file.string()), ours.back().string());
        }
        Soffice(dir, CsvOfEverySheet, ours, dir / "ours");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::vector<fs::path> Files() {
        return {dir_->path / "xlwt.xls", dir_->path / "office" / "xlwt.xls",
                dir_->path / "office" / "peer-features.xls",
                dir_->path / "office" / "peer-objects.xls"};
    }
    static fs::path Scratch() { return dir_->path; }
    // The name of our copy of a file: the peer that wrote it and its name.
    static std::string OursName(const fs::path& file) {
        return file.parent_path().filename().string() + "-" + file.filename().string();
    }

private:
    static inline TempDir* dir_ = nullptr;
};

TEST_F(XlsPeerMade, WeReadWhatXlrdReads) {
    for (const fs::path& file : Files()) {
        SCOPED_TRACE(file.string());
        ExpectSameFacts(XlrdFacts(file, true), ValueFacts(*LoadXlsFile(file.string())));
    }
}

TEST_F(XlsPeerMade, XlrdReadsWhatWeSaveOfThem) {
    for (const fs::path& file : Files()) {
        SCOPED_TRACE(file.string());
        auto book = LoadXlsFile(file.string());
        const fs::path saved = Scratch() / "ours.xls";
        SaveXlsFile(*book, saved.string());
        ExpectSameFacts(XlrdFacts(file, true), XlrdFacts(saved, true));
    }
}

TEST_F(XlsPeerMade, LibreOfficeShowsWhatWeSaveOfThem) {
    for (const fs::path& file : Files()) {
        SCOPED_TRACE(file.string());
        // LibreOffice computes the formulas afresh (xlwt stores no results), as we do.
        auto book = LoadXlsFile(file.string());
        book->Recalculate();
        ExpectCsvShowsEverySheet(*book, Scratch() / "ours",
                                 fs::path(OursName(file)).stem().string());
    }
}

} // namespace
