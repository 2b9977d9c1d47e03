/*
 * Walks an XML document recursively and collects an item for each element below the root, handing
 * its name path and position path down to its children. A document without a root element gives an
 * empty list.
 */
#include "engine/tools/ImportItems.h"

#include "engine/unitVTType.h"

#include <functional>

namespace vexa::samples {

std::unique_ptr<TStringList> BuildImportItems(const TXmlDDocument& doc) {
    auto items = std::make_unique<TStringList>();
    std::function<void(const TXmlDNode&, const std::string&, const std::string&)> visit =
        [&](const TXmlDNode& node, const std::string& path, const std::string& position) {
            int index = 0;
            for (const TXmlDNode* child = node.FirstChild(); child;
                 child = child->NextSibling, ++index) {
                // Skipped nodes still advance index, so positions count text and comments too:
                // with text, element, text, element, the two elements get 1 and 3.
                if (child->NodeType != XMLDNODE_ELEMENT)
                    continue;
                auto item = std::make_shared<TVTExport>();
                item->ObjName = path + "\\" + std::string(child->NodeName);
                item->ObjPath = position + "." + std::to_string(index);
                const TXmlDNode* first = child->FirstChild();
                item->Value =
                    first && first->NodeType == XMLDNODE_TEXT ? first->GetNodeValue() : "";
                items->AddObject(item->ObjName, item);
                visit(*child, item->ObjName, item->ObjPath);
            }
        };
    if (const TXmlDElement* root = doc.DocumentElement())
        visit(*root, "", "0");
    return items;
}

} // namespace vexa::samples
