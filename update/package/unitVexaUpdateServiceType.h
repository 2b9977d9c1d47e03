// The data types of the update service: one version of an update package, the package's
// content, the module and category records the service sends, and the answer of a check for
// updates. They go on the wire in the namespace "urn:VexaService" under their own names.
// Versions are 64-bit numbers everywhere, also in the local table.
#pragma once

#include "core/service/unitVexaServiceType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// A module of the main window as the service describes it.
class VexaModule : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string actionName;
    std::int32_t actionType = 0;
    bool active = false;
    std::string bizCategory, category, description, displayName, enableFilter, extProps;
    std::int32_t formTypeId = 0;
    bool frameCanShare = false;
    std::string frameClassName, group;
    std::int32_t imageIndex = 0, index = 0, moduleId = 0, moduleType = 0, startupIndex = 0,
                 toolBarIndex = 0;
    std::string url;
    std::int64_t version = 0;
    std::string visibleFilter, mainVersion;
    bool deleted = false;
    // The module's name (the service calls the module by its action's name).
    std::string moduleName;
};
using ArrayOfVexaModule = std::vector<std::unique_ptr<VexaModule>>;

// A category of the main window as the service describes it.
class VexaCategory : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    bool active = false;
    std::int32_t categoryId = 0;
    std::string categoryName;
    std::int32_t categoryType = 0;
    bool deleted = false;
    std::string description, displayName, enableFilter;
    std::int32_t imageIndex = 0, imageIndex2 = 0, index = 0, level = 0;
    std::string menuCaption;
    std::int32_t menuIndex = 0, menuLevel = 0;
    std::string mainVersion, parentCategory;
    std::int64_t version = 0;
    std::string visibleFilter;
};
using ArrayOfVexaCategory = std::vector<std::unique_ptr<VexaCategory>>;

// The file of one package version with its MD5 and the signature that makes it trusted.
class PackageContentEntity : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    soap::TByteDynArray packageContent;
    std::string packageMD5;
    // The signature file text of the package (see platform/updatekit/PackageSignature.h).
    std::string packageSignature;
};

// One version of one update package.
class PackageVersion : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string buildNo;
    std::string compressMode; // "ZIP", "RAR", else a plain file that is copied
    std::optional<soap::TXSDateTime> createDate;
    bool deleted = false;
    std::int64_t dependVersion = 0;
    std::optional<soap::TXSDateTime> deployDate;
    std::string displayName;
    std::int32_t downloadMode = 0; // 0 the update service, 1 HTTP GET of fileUrl
    std::string fileMD5;
    std::string fileName;
    std::int64_t fileSize = 0;
    std::string fileUrl;
    std::string localPath;
    std::string mainVersion;
    bool needRestart = false;
    std::string packageName; // the key of the local row
    std::string packageType;
    std::string shellCommand; // comma-separated command lines run after installation
    std::string sqlCommand;   // SQL statements, one per line, run after installation
    std::string summary;
    bool updateOnly = false;
    std::int64_t version = 0;
    std::int64_t versionId = 0;
    std::string versionNo;
};
using ArrayOfPackageVersion = std::vector<std::unique_ptr<PackageVersion>>;

// The answer of a check for updates; errCode and errMsg carry the reply's code and message.
class UpdateEntity : public ServiceEntity {
    VEXA_REMOTABLE
public:
    ArrayOfVexaCategory categoryVersions;
    std::string description;
    std::int64_t currentVersion = 0; // the newest update version on the server
    std::optional<soap::TXSDateTime> lastUpdateDate;
    std::string mainVersionName;
    ArrayOfVexaModule moduleVersions;
    ArrayOfPackageVersion packageVersions;
    // Base64 Ed25519 signature by the update key over ModuleRecordsText of this answer: module
    // and category records are applied only when it verifies.
    std::string recordsSignature;
};

// The value of a text, number or Boolean property of Object as text (decimal numbers,
// "true"/"false"); "" for properties of other kinds.
std::string RemotablePropertyText(const soap::TRemotable& Object,
                                  const soap::TRemotableProperty& Property);
// Sets a text, number or Boolean property of Object from text: numbers from decimal text (a
// text that is not one leaves the value), Booleans true for "true" or "1", date-times from
// xsd:dateTime text (a text that does not parse leaves it empty); other kinds are left alone.
void SetRemotablePropertyText(soap::TRemotable& Object, const soap::TRemotableProperty& Property,
                              const std::string& Text);

} // namespace vexa
