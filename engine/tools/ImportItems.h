// The import items of a data document as the form editor builds them: one item per element
// below the document element, depth first in document order, keyed by its path
// ("\head\nsrsbh") with its position path ("0.0.1") and its text.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/xml/XXmlDom.h"

#include <memory>

namespace vexa::samples {

// A new list of TVTExport items of every element of the document.
std::unique_ptr<TStringList> BuildImportItems(const TXmlDDocument& doc);

} // namespace vexa::samples
