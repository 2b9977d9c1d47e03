// A text report of a template's parsed control ranges, one line per record, for the
// command-line tool and for comparing two templates in the tests.
#include "engine/tools/TemplateReport.h"

#include <sstream>

namespace vexa::samples {

namespace {

// A rectangle that cannot be turned into cell text is shown as a question mark, so one bad record
// does not stop the report.
std::string Rect(const TRect& r) {
    try {
        return RectToCellText(r);
    } catch (const std::exception&) {
        return "?";
    }
}

} // namespace

// Sections come in a fixed order and each line starts with a word for its kind, so two reports can
// be compared as plain text. Within a section the records follow the order of the template's own
// containers.
std::string DescribeTemplate(TVexaTemplate& t) {
    std::ostringstream out;
    out << "pages:";
    // All pages share one line, for example 0=主表 1=附表一(hidden).
    for (int i = 0; i < t.Book().SheetCount(); ++i)
        out << " " << i << "=" << t.Book().GetSheet(i).Caption()
            << (t.Book().GetSheet(i).Visible() ? "" : "(hidden)");
    out << "\n";
    // Generic in the table type, so one lambda serves all three region tables; the title tells
    // their lines apart.
    auto regions = [&](const char* title, const auto& table) {
        for (const auto& [name, r] : table)
            out << title << " " << name << " sheet " << r->SheetIndex << " " << Rect(r->Rect)
                << "\n";
    };
    regions("range", t.ControlRegions());
    regions("block", t.DynaRegions());
    regions("xml-block", t.XmlRegions());
    for (const auto& [name, p] : t.BizProperties())
        out << "biz " << name << " = \"" << p->Value << "\" type " << p->PropertyType << " update "
            << p->UpdateType << "\n";
    // The message is added only when there is one, which keeps the other lines short.
    for (const auto& [name, p] : t.FormProperties())
        out << "form " << name << " = \"" << p->Value << "\" type " << p->PropertyType
            << (p->Message.empty() ? "" : " message \"" + p->Message + "\"") << "\n";
    // The list may hold empty slots, which are skipped. The record prints its own sheet index, so
    // a gap does not change how the others are numbered.
    for (const auto& c : t.SheetControls())
        if (c)
            out << "sheet " << c->SheetIndex << " \"" << c->Caption << "\" visible " << c->Visible
                << " template " << c->TemplateSheetIndex << " export " << c->Export << " \""
                << c->ExportFileName << "\"\n";
    // Empty slots are skipped here as well. The word unchanged appears when NotChange holds any
    // text; the text itself is not shown.
    for (const auto& c : t.CellFormatControls())
        if (c)
            out << "cells " << c->SheetIndex << "!" << Rect(c->Rect) << " editable " << c->Editable
                << " read-only " << c->ReadOnly << " rows " << c->RowVisible
                << (c->NotChange.empty() ? "" : " unchanged") << " format " << c->FormatIndex
                << "\n";
    for (const auto& [key, h] : t.CellHints())
        out << "hint " << key << " \"" << h->Hint << "\"\n";
    for (const auto& [key, b] : t.Checkboxes())
        out << "checkbox " << key << " group \"" << b->Group << "\"\n";
    for (const auto& [key, d] : t.Dates())
        out << "date " << key << " " << d->Format << "\n";
    for (const auto& [key, l] : t.ListValues())
        out << "list " << key << " table " << l->CodeTable << "\n";
    for (const auto& [key, l] : t.DyListValues())
        out << "row-pick " << key << " from " << l->SourceDR << "\n";
    // The key alone identifies a link, so nothing of the record is printed.
    for (const auto& [key, l] : t.HyperLinks())
        out << "link " << key << "\n";
    for (const auto& [key, d] : t.DRXMLDefs())
        out << "block-xml " << key << " -> " << d->XmlBlockName << " type " << d->Type << " add "
            << d->CanAddRows << "\n";
    for (const auto& [key, r] : t.DRXMLDynaRows())
        out << "added-row " << key << " lines " << r->FirstRow << "-" << r->LastRow << "\n";
    // Maps without a target block are left out along with empty slots.
    for (const auto& m : t.ExtDataMaps())
        if (m && !m->DRName.empty())
            out << "external-data " << m->EDName << " -> " << m->DRName << "\n";
    for (const auto& m : t.ValidateModules())
        out << "module-rule " << m->DRName << "." << m->ColLetters << " " << m->Formula << "\n";
    return out.str();
}

} // namespace vexa::samples
