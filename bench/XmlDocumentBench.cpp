// Load and save of a 10 MiB code-table document in the system's XML document model, beside
// pugixml on the same bytes.
#include "core/xml/XXmlDom.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>

namespace {

// A code-table document of about 10 MiB: rows of codes with names, attributes and entities.
const std::string& CodeTable() {
    static const std::string text = [] {
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<codetable name=\"行业\">\r\n";
        for (int i = 0; xml.size() < 10 * 1024 * 1024; ++i) {
            std::string id = std::to_string(i);
            xml += "  <code id=\"" + id + "\" parent=\"" + std::to_string(i / 10) +
                   "\" level=\"2\">\r\n    <name>制造业 &amp; 服务业 " + id +
                   "</name>\r\n    <note>说明文字，用于检索的代码 " + id +
                   "</note>\r\n  </code>\r\n";
        }
        return xml + "</codetable>\r\n";
    }();
    return text;
}

void VexaLoad(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream stream(CodeTable());
        vexa::TXmlDDocument doc;
        doc.Load(stream);
        benchmark::DoNotOptimize(doc.DocumentElement());
    }
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

void PugiLoad(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(CodeTable().data(), CodeTable().size());
        benchmark::DoNotOptimize(doc.document_element());
    }
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

void VexaSave(benchmark::State& state) {
    std::istringstream stream(CodeTable());
    vexa::TXmlDDocument doc;
    doc.Load(stream);
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.SaveToBytes());
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

void PugiSave(benchmark::State& state) {
    pugi::xml_document doc;
    doc.load_buffer(CodeTable().data(), CodeTable().size());
    for (auto _ : state) {
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str());
    }
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

} // namespace

BENCHMARK(VexaLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(VexaSave)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiSave)->Unit(benchmark::kMillisecond);
