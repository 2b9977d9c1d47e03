/*
 * Applies the categories and modules of an update answer to the local module tables. DoUpdtae
 * rebuilds the signed text from the received records, verifies it with the installation's update
 * key, and only then saves categories followed by modules. The handler registers itself with the
 * handler manager during static initialisation.
 */
#include "update/package/unitVexaModuleUpdateHandler.h"

#include "core/domain/unitVexaModule.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Log.h"
#include "platform/updatekit/Ed25519.h"
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/UpdateKey.h"
#include "update/package/unitVexaUpdateHandlerManager.h"
#include "update/package/unitVexaUpdateServiceType.h"
#include "update/package/unitVexaUpdateServiceTypeUtils.h"

namespace vexa {

namespace {

// The byte length in front of each value keeps the text unambiguous when a value contains a line
// break or an equals sign. A property Code with the value "A1" gives "Code=2:A1".
void AppendRecord(std::string& text, const char* kind, const soap::TRemotable& record) {
    text += kind;
    text += '\n';
    for (const soap::TRemotableProperty* property : record.RemotableClass().AllProperties()) {
        const std::string value = RemotablePropertyText(record, *property);
        text += property->Name + "=" + std::to_string(value.size()) + ":" + value + "\n";
    }
}

// Whether the update key signed the answer's records; the reason goes to the log otherwise.
bool RecordsSigned(const UpdateEntity& Answer) {
    // An EPackageError from reading the key, parsing the signature or verifying is logged and
    // counts as unsigned, so it does not reach the caller.
    try {
        const updatekit::TEd25519PublicKey key =
            updatekit::LoadUpdatePublicKey(VexaGlobals->RootPath);
        const auto signature = updatekit::ParseKeyText<64>(Answer.recordsSignature);
        if (updatekit::Verify(key, ModuleRecordsText(Answer), signature))
            return true;
        LogInfo("更新的模块和分类未被采用: 签名无效");
    } catch (const updatekit::EPackageError& error) {
        LogInfo(std::string("更新的模块和分类未被采用: ") + error.what());
    }
    return false;
}

void SaveCategories(const ArrayOfVexaCategory& Categories) {
    for (const auto& remote : Categories) {
        // Deletion is decided first, by name alone; the record's other fields are not used.
        if (remote->deleted) {
            VexaModuleHelper->DeleteCategory(remote->categoryName);
            continue;
        }
        // The lookup uses FromTable, so the stored rows decide between rewriting and adding.
        if (VexaModuleHelper->GetCategoryByName(remote->categoryName, FromTable) != nullptr) {
            VexaModuleHelper->UpdateCategory(*RemoteCategoryTypeToLocalType(*remote));
            continue;
        }
        VexaModuleHelper->AddNewCategory(*RemoteCategoryTypeToLocalType(*remote), NoLoad);
    }
}

void SaveModules(const ArrayOfVexaModule& Modules) {
    for (const auto& remote : Modules) {
        if (remote->deleted) {
            VexaModuleHelper->DeleteModule(remote->moduleName);
            continue;
        }
        std::unique_ptr<TVexaModule> local = RemoteModuleTypeToLocalType(*remote);
        if (VexaModuleHelper->GetModuleByName(remote->moduleName, FromTable) != nullptr)
            VexaModuleHelper->UpdateModule(*local);
        else
            VexaModuleHelper->AddNewModule(*local, NoLoad);
    }
}

// Registers the handler when the update package loads.
[[maybe_unused]] const bool registered = [] {
    VexaUpdateHandlerManager->RegisterHandler(std::make_unique<TVexaModuleUpdateHandler>());
    return true;
}();

} // namespace

std::string ModuleRecordsText(const UpdateEntity& Answer) {
    std::string text;
    // The order of records and properties is part of what is signed; changing it here makes
    // existing signatures fail.
    for (const auto& category : Answer.categoryVersions)
        AppendRecord(text, "VexaCategory", *category);
    for (const auto& module : Answer.moduleVersions)
        AppendRecord(text, "VexaModule", *module);
    return text;
}

void TVexaModuleUpdateHandler::DoUpdtae(const UpdateEntity& Answer) {
    // An answer without records returns before the key is read, so it logs no refusal.
    if (Answer.categoryVersions.empty() && Answer.moduleVersions.empty())
        return;
    // One signature covers both lists, so either all the records are applied or none.
    if (!RecordsSigned(Answer))
        return;
    SaveCategories(Answer.categoryVersions);
    SaveModules(Answer.moduleVersions);
}

} // namespace vexa
