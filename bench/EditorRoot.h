// The installation root the editor's benchmarks open their form in: a database, one account
// and one form of a sample type whose encrypted data file holds the given workbook, the same
// workbook as a plain .xls file for the peer, and a folder for what the commands write.
#pragma once

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/tests/TestRoot.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/FileIO.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexa::benchfigures {

struct TBenchForm {
    std::string Type;  // the sample form type
    std::string Flags; // its FtConfig
    std::string File;  // the data file's name
    rtl::TDateTime Begin = 0, End = 0;
};

class TEditorRoot {
public:
    // Workbook makes the form's .xls bytes once the database and the type's flags stand.
    TEditorRoot(const std::string& Name, const TBenchForm& Form,
                const std::function<std::string()>& Workbook)
        : root_(std::filesystem::temp_directory_path() /
                ("vexa-" + Name + "-bench-" + std::to_string(getpid()))),
          dm_(std::make_unique<TVexaDM>()) {
        const int account = VexaAccountHelper->InsertAccount("北京华信会计服务有限公司",
                                                             "91110105MA01ABCD2X", "", "", "1");
        VexaGlobals->CurrentAccountID = account;
        const std::filesystem::path data = root_.Path() / "data" / std::to_string(account);
        std::filesystem::create_directories(data);
        dataset::TParams params;
        params.CreateParam("flags").SetAsString(Form.Flags);
        params.CreateParam("type").SetAsString(Form.Type);
        dm_->Execute("UPDATE FormType SET FtConfig = :flags WHERE Name = :type", &params);
        const std::string bytes = Workbook();
        rtl::WriteFileAtomically((data / Form.File).string(),
                                 TVFDGenerator(Form.File, FormDataPassphrase()).Encrypt(bytes));
        PlainFile = (root_.Path() / "plain.xls").string();
        rtl::WriteFileAtomically(PlainFile, bytes);
        Out = (root_.Path() / "out").string();
        std::filesystem::create_directories(Out);
        const auto type = VexaFormHelper->QueryFormType(Form.Type);
        FormID =
            VexaFormHelper->InsertForm(account, type->ID, "1.0", "1", 1, rtl::Now(), rtl::Now(),
                                       Form.File, Form.Begin, Form.End, type->BizDateType);
    }

    std::string PlainFile; // the same workbook as a plain .xls file, for the peer
    std::string Out;       // a folder for exports
    int FormID = 0;

private:
    coretest::TTestRoot root_;
    std::unique_ptr<TVexaDM> dm_;
};

} // namespace vexa::benchfigures
