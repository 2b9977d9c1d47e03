// A session in small: opens the database of the installation root given as its argument, reads
// a code table through the cache as the code-table picker does, and returns from main, so that
// the core's objects are destroyed as at the end of every session of the client.
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    vexa::VexaGlobals->RootPath = std::string(argv[1]) + "/";
    auto database = std::make_unique<vexa::TVexaDM>();
    database->Execute("INSERT INTO CodeTableXml (Name, CodeXml) VALUES "
                      "('TAX.HY', '<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<codes><code id=\"1\">制造业</code></codes>')");
    const vexa::TXmlDDocument* document = vexa::VexaMiscHelper->GetCodeTableXmlDom("TAX.HY");
    std::puts(document != nullptr && document->DocumentElement() != nullptr ? "cached" : "missing");
    return 0;
}
