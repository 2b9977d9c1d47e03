// One fuzzing step over the XML-bean parser and the submission receipt: any text gives a bean,
// an item tree or a receipt, or their "nothing"; never an exception. A bean or item tree that
// parses and can be written reads back from what was written.
#pragma once

#include "core/domain/unitVexaForm.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"

#include <cstdlib>
#include <string>

namespace vexa::coretest {

inline void FuzzBean(const std::string& input) {
    if (const auto bean = TVexaXMLBeanParser::ParseXMLToBean(input)) {
        std::string written;
        try {
            written = TVexaXMLBeanParser::GenerateXMLFromBean(*bean);
        } catch (const EVexaXmlDomError&) {
            return; // names the parser took that XML cannot write
        }
        if (!TVexaXMLBeanParser::ParseXMLToBean(written))
            std::abort();
    }
    if (const auto item = TVexaXMLBeanParser::ParseXmlToItem(input)) {
        std::string written;
        try {
            written = TVexaXMLBeanParser::GenerateXmlFromItem(*item);
        } catch (const EVexaXmlDomError&) {
            return;
        }
        if (!TVexaXMLBeanParser::ParseXmlToItem(written))
            std::abort();
    }
}

inline void FuzzReceipt(const std::string& input) {
    const auto receipt = VexaFormResponseHelper->ImportFormResponseInfoFromStream(input);
    if (!receipt)
        std::abort();
}

} // namespace vexa::coretest
