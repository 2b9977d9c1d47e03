/*
 * Builds XML-bean requests for the update service, sends them and turns the replies into entity
 * objects. getPackageContent and getRecentUpdate each start from CreateXMLBean, add their
 * parameters and hand Invoke a callback that copies what it needs out of the reply. The callback
 * runs only for a reply coded "0", and the reply goes away with the invoker when Invoke returns,
 * so nothing may keep a pointer into it. Property texts reach the typed fields through
 * SetRemotablePropertyText, driven by the property table of the record's class.
 */
#include "update/package/unitVexaUpdateCoreService.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "core/utils/unitSystem_Codec.h"

namespace vexa {

namespace {

TVexaUpdateCoreServiceProxy proxyInstance;

constexpr const char* UpdateHandler = "vexa.updateService";

// The response item keyed Name; null when there is none.
const TItem* ResponseItem(const TVexaCommonXmlBean& Reply, const std::string& Name) {
    if (!Reply.Response)
        return nullptr;
    const int index = Reply.Response->Entries.IndexOf(Name);
    // An entry under that name that is not a TItem also gives null. The pointer is borrowed from
    // Reply and must not outlive it.
    return index < 0 ? nullptr
                     : dynamic_cast<const TItem*>(Reply.Response->Entries.Object(index).get());
}

// Sets every property of Record that the item carries, by name.
void ReadRecord(const TItem& Item, soap::TRemotable& Record) {
    // Walks the class's properties rather than the item's entries: unknown entries are ignored,
    // and a property the item lacks keeps its default.
    for (const soap::TRemotableProperty* property : Record.RemotableClass().AllProperties())
        if (Item.Entries.IndexOf(property->Name) >= 0)
            SetRemotablePropertyText(Record, *property, Item.GetProperty(property->Name));
}

// The records of the items Prefix0, Prefix1, ... up to the first missing number.
template <class T>
void ReadRecords(const TVexaCommonXmlBean& Reply, const std::string& Prefix,
                 std::vector<std::unique_ptr<T>>& Records) {
    // Numbering must start at 0 without gaps: with PackageVersion_0, PackageVersion_1 and
    // PackageVersion_3 in the reply, two records are read and the last is ignored.
    for (int i = 0;; ++i) {
        const TItem* item = ResponseItem(Reply, Prefix + std::to_string(i));
        if (item == nullptr)
            return;
        auto record = std::make_unique<T>();
        ReadRecord(*item, *record);
        Records.push_back(std::move(record));
    }
}

} // namespace

// Points at a static object, so it must not be deleted.
TVexaUpdateCoreServiceProxy* VexaUpdateCoreServiceProxy = &proxyInstance;

std::unique_ptr<TVexaCommonXmlBean>
TVexaUpdateCoreServiceProxy::CreateXMLBean(const std::string& Handler, const std::string& Action) {
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = Handler;
    bean->Service->Action = Action;
    bean->Service->Synchronize = true;
    return bean;
}

bool TVexaUpdateCoreServiceProxy::Invoke(
    const TVexaCommonXmlBean& Request, const std::function<void(const TVexaCommonXmlBean&)>& Read) {
    // The invoker lives for one call, and the address is read from the settings each time, so a
    // changed address applies from the next request.
    TVexaXMLBeanServiceInvoker invoker;
    invoker.SetWebServicesURL(VexaSystemConfig->VexaServiceURLSupport());
    invoker.IsShowResult = false;
    if (!invoker.InvokeService(Request, false))
        return false;
    const TVexaCommonXmlBean* reply = invoker.GetResponseXmlBean();
    // The code is compared as text: "00" or an empty code counts as failure, and Read is then not
    // called.
    if (reply == nullptr || reply->Service == nullptr || reply->Service->ReplyCode != "0")
        return false;
    Read(*reply); // while the invoker, which owns the reply, lives
    return true;
}

std::unique_ptr<PackageContentEntity>
TVexaUpdateCoreServiceProxy::getPackageContent(std::int64_t VersionId) {
    auto request = CreateXMLBean(UpdateHandler, "getPackageContent");
    request->Request->AddSimpleProperty("versionId", std::to_string(VersionId));
    auto content = std::make_unique<PackageContentEntity>();
    const bool answered = Invoke(*request, [&](const TVexaCommonXmlBean& reply) {
        // The digest comes in an item of its own beside the one that carries the file.
        if (const TItem* digest = ResponseItem(reply, "packageMD5"))
            content->packageMD5 = digest->GetProperty("packageMD5");
        const TItem* item = ResponseItem(reply, "packageContent");
        if (item == nullptr)
            return;
        content->packageSignature = item->GetProperty("packageSignature");
        const std::string bytes = OSBase64Decode(item->GetProperty("packageContent"));
        // Copies by length, so zero bytes inside the file do not cut it short.
        content->packageContent.assign(bytes.begin(), bytes.end());
    });
    // nullptr means that Invoke failed. A reply coded "0" without a packageContent item still
    // gives an object, with no bytes in it.
    return answered ? std::move(content) : nullptr;
}

std::unique_ptr<UpdateEntity>
TVexaUpdateCoreServiceProxy::getRecentUpdate(const Principal* ThePrincipal,
                                             const std::string& MainVersionName,
                                             std::int64_t CurrentVersion) {
    auto request = CreateXMLBean(UpdateHandler, "getRecentUpdate");
    if (ThePrincipal != nullptr) {
        request->Items->AddProperty("Principal", "pID", ThePrincipal->PID);
        request->Items->AddProperty("Principal", "loginName", ThePrincipal->loginName);
        request->Items->AddProperty("Principal", "password", ThePrincipal->password);
        request->Items->AddProperty("Principal", "loginParam", ThePrincipal->loginName);
        request->Items->AddProperty("Principal", "email", ThePrincipal->email);
    }
    request->Items->AddProperty("params", "mainVersionName", MainVersionName);
    request->Items->AddProperty("params", "currentVersion", std::to_string(CurrentVersion));
    std::unique_ptr<UpdateEntity> answer;
    // Invoke's result can be ignored: on failure the callback does not run and answer stays null.
    Invoke(*request, [&](const TVexaCommonXmlBean& reply) { answer = ReadUpdateEntity(reply); });
    return answer;
}

std::unique_ptr<UpdateEntity> ReadUpdateEntity(const TVexaCommonXmlBean& Reply) {
    auto answer = std::make_unique<UpdateEntity>();
    if (Reply.Service != nullptr) {
        answer->errCode = Reply.Service->ReplyCode;
        answer->errMsg = Reply.Service->ReplyMsg;
    }
    if (const TItem* item = ResponseItem(Reply, "UpdateEntity")) {
        // Takes Properties where ReadRecord takes AllProperties; errCode and errMsg, set above
        // from the reply's service part, are not among the properties that UpdateEntity's own
        // table adds.
        const soap::TRemotableClass& cls = UpdateEntity::StaticClass();
        for (const soap::TRemotableProperty& property : cls.Properties)
            if (item->Entries.IndexOf(property.Name) >= 0)
                SetRemotablePropertyText(*answer, property, item->GetProperty(property.Name));
    }
    // Each list is numbered separately from 0; a reply without such items leaves it empty.
    ReadRecords(Reply, "PackageVersion_", answer->packageVersions);
    ReadRecords(Reply, "VexaModule_", answer->moduleVersions);
    ReadRecords(Reply, "VexaCategory_", answer->categoryVersions);
    return answer;
}

} // namespace vexa
