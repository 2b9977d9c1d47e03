// Helpers shared by the XML tests: a temporary folder, the standard xmllint run on a file, and a
// comparable text form of an element tree (elements, attributes in order, non-blank text runs).
#pragma once

#include "core/xml/XXmlDom.h"
#include "testsupport/TestFiles.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vexa::xmltest {

// A fresh folder under the system's temporary folder, removed with its content at the end.
struct TempFolder : test::TTempDir {
    std::filesystem::path path{Path()};
};

// Runs a shell command on paths this test made itself; returns its standard output and sets
// the exit status.
inline std::string RunCommand(const std::string& command, int& status) {
    return test::RunCommand(command, &status);
}

inline std::string ShellQuoted(const std::string& path) {
    return "'" + path + "'";
}

// True when the standard xmllint finds the file well-formed.
inline bool XmllintAccepts(const std::string& path) {
    int status;
    RunCommand("xmllint --noout " + ShellQuoted(path) + " 2>/dev/null", status);
    return status == 0;
}

// Appends a text run unless it is blank.
inline void AddTextRun(std::string& out, std::string& run) {
    if (run.find_first_not_of(" \t\r\n") != std::string::npos)
        out += "\"" + run + "\"";
    run.clear();
}

inline std::string TreeOf(const pugi::xml_node& element) {
    std::string out = element.name();
    out += "[";
    for (auto attribute : element.attributes())
        out += std::string(attribute.name()) + "=" + attribute.value() + ";";
    out += "](";
    std::string run;
    for (auto child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            run += child.value();
        } else if (child.type() == pugi::node_element) {
            AddTextRun(out, run);
            out += TreeOf(child);
        }
    }
    AddTextRun(out, run);
    return out + ")";
}

inline std::string TreeOf(const TXmlDNode& element) {
    std::string out = element.NodeName + "[";
    for (int32_t i = 0; i < element.Attributes->Count(); ++i) {
        auto* attribute = element.Attributes->Item(i);
        out += attribute->NodeName + "=" + attribute->GetNodeValue() + ";";
    }
    out += "](";
    std::string run;
    for (int32_t i = 0; i < element.ChildNodes->Count(); ++i) {
        auto* child = element.ChildNodes->Item(i);
        if (child->NodeType == XMLDNODE_TEXT || child->NodeType == XMLDNODE_CDATA_SECTION) {
            run += child->GetNodeValue();
        } else if (child->NodeType == XMLDNODE_ELEMENT) {
            AddTextRun(out, run);
            out += TreeOf(*child);
        }
    }
    AddTextRun(out, run);
    return out + ")";
}

// The element tree of a document of ours.
inline std::string TreeOf(const TXmlDDocument& doc) {
    return doc.DocumentElement() ? TreeOf(*doc.DocumentElement()) : "";
}

// The element tree that the standard xmllint reads from a file (re-encoded by it as UTF-8).
inline std::string TreeOfFileByXmllint(const std::string& path) {
    int status;
    std::string utf8 = RunCommand("xmllint --encode UTF-8 " + ShellQuoted(path), status);
    pugi::xml_document doc;
    if (status != 0 || !doc.load_string(utf8.c_str()))
        return "(xmllint failed)";
    return TreeOf(doc.document_element());
}

} // namespace vexa::xmltest
