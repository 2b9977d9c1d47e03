// One fuzzing step over the XML library, shared by the libFuzzer target and the replay test:
// the pull reader (with a value limit taken from the input) and the document loader must end
// every input with tokens or an EXmlError, and a loaded document must load again from the bytes
// it saves (when it saves them) when its names are XML names, with the same element tree when the
// input is ASCII.
#pragma once

#include "core/tests/XmlTestTools.h"
#include "core/xml/XXml.h"
#include "core/xml/XXmlDom.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

namespace vexa::xmltest {

inline void FuzzReader(const std::string& input) {
    TXmlReader reader;
    reader.MaxValueLength = input.empty() ? 0 : static_cast<unsigned char>(input[0]) * 64;
    reader.OpenXml(input);
    // Every token but the last consumes input, so more tokens than bytes means a loop.
    std::size_t limit = input.size() + 2;
    try {
        while (reader.ReadNextToken() != xrtEof)
            if (--limit == 0)
                std::abort();
    } catch (const EXmlError&) {
    }
}

inline bool IsAscii(const std::string& input) {
    for (char c : input)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// True when every element, attribute and instruction name below node is a plain XML name: only
// then is the saved text a document of its own (the reader accepts names XML does not).
inline bool HasPlainNames(const TXmlDNode& node) {
    auto plain = [](const std::string& name) {
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
            return false;
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' &&
                c != ':' && static_cast<unsigned char>(c) < 0x80)
                return false;
        return true;
    };
    for (int32_t i = 0; i < node.Attributes->Count(); ++i)
        if (!plain(node.Attributes->Item(i)->NodeName))
            return false;
    for (int32_t i = 0; i < node.ChildNodes->Count(); ++i) {
        const TXmlDNode& child = *node.ChildNodes->Item(i);
        bool named = child.NodeType == XMLDNODE_ELEMENT ||
                     child.NodeType == XMLDNODE_PROCESSING_INSTRUCTION ||
                     child.NodeType == XMLDNODE_DOCUMENT_TYPE;
        if ((named && !plain(child.NodeName)) || !HasPlainNames(child))
            return false;
    }
    return true;
}

inline void FuzzDocument(const std::string& input) {
    TXmlDDocument doc;
    try {
        doc.LoadXML(input);
    } catch (const EXmlError&) {
        return;
    }
    if (!HasPlainNames(doc))
        return;
    std::string bytes;
    try {
        bytes = doc.SaveToBytes();
    } catch (const EXmlError&) {
        return; // markup that GBK cannot hold is refused, not written changed
    }
    std::istringstream saved(bytes);
    TXmlDDocument again;
    again.Load(saved); // raises, and so fails the step, when our own output does not load
    if (IsAscii(input) && TreeOf(again) != TreeOf(doc))
        std::abort();
}

inline void FuzzXml(const std::string& input) {
    FuzzReader(input);
    FuzzDocument(input);
}

} // namespace vexa::xmltest
