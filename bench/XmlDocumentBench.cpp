// Load, save, heap and teardown of a 10 MiB code-table document in the system's XML document
// model, beside pugixml and libxml2 on the same bytes in the same run. Load and teardown are
// timed apart (manual time), so that each figure holds only its own work; the heap a loaded
// document takes is the "heap_MiB" counter of the load benchmarks. InterleavedLoad puts our
// load and pugixml's side by side at 1, 10 and 40 MiB, by turns in one loop, with the ratios
// and the page faults of a load: the figures the speed aim is judged by. Each library parses a
// buffer already in memory into a full document (both copy it first). The C library is told to
// keep the memory freed in its heap, as it does on its own once a large block came back: so
// pugixml's pages are memory touched before, as in a process that has run for a while, and
// its figures show its parsing, not the faults of fresh memory (which the counters show).
#include "core/xml/XXmlDom.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>

namespace {

// A code-table document of about Mib MiB: rows of codes with names, attributes and entities.
const std::string& CodeTable(int mib = 10) {
    static std::map<int, std::string> texts;
    std::string& xml = texts[mib];
    if (xml.empty()) {
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<codetable name=\"行业\">\r\n";
        for (int i = 0; xml.size() < static_cast<std::size_t>(mib) * 1024 * 1024; ++i) {
            std::string id = std::to_string(i);
            xml += "  <code id=\"" + id + "\" parent=\"" + std::to_string(i / 10) +
                   "\" level=\"2\">\r\n    <name>制造业 &amp; 服务业 " + id +
                   "</name>\r\n    <note>说明文字，用于检索的代码 " + id +
                   "</note>\r\n  </code>\r\n";
        }
        xml += "</codetable>\r\n";
    }
    return xml;
}

// A stream over the document's bytes that copies nothing itself.
struct MemoryBuffer : std::streambuf {
    explicit MemoryBuffer(const std::string& bytes) {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

struct Vexa {
    using Document = std::unique_ptr<vexa::TXmlDDocument>;
    static Document Load(const std::string& text = CodeTable()) {
        auto doc = std::make_unique<vexa::TXmlDDocument>();
        doc->LoadXML(text);
        return doc;
    }
    // The same bytes through a stream, as a file is read.
    static Document LoadStream(const std::string& text = CodeTable()) {
        MemoryBuffer buffer(text);
        std::istream stream(&buffer);
        auto doc = std::make_unique<vexa::TXmlDDocument>();
        doc->Load(stream);
        return doc;
    }
    static std::size_t Save(const Document& doc) { return doc->SaveToBytes().size(); }
};

struct VexaStream : Vexa {
    static Document Load() { return LoadStream(); }
};

struct Pugi {
    using Document = std::unique_ptr<pugi::xml_document>;
    static Document Load(const std::string& text = CodeTable()) {
        auto doc = std::make_unique<pugi::xml_document>();
        doc->load_buffer(text.data(), text.size());
        return doc;
    }
    struct StringWriter : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override {
            out.append(static_cast<const char*>(data), size);
        }
    };
    static std::size_t Save(const Document& doc) {
        StringWriter writer;
        doc->save(writer, "", pugi::format_raw);
        return writer.out.size();
    }
};

struct LibXml2 {
    struct Free {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };
    using Document = std::unique_ptr<xmlDoc, Free>;
    static Document Load() {
        return Document(xmlReadMemory(CodeTable().data(), static_cast<int>(CodeTable().size()),
                                      nullptr, nullptr, XML_PARSE_NOBLANKS | XML_PARSE_HUGE));
    }
    static std::size_t Save(const Document& doc) {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc.get(), &text, &size);
        xmlFree(text);
        return static_cast<std::size_t>(size);
    }
};

using Clock = std::chrono::steady_clock;

// Freed memory stays in the C library's heap (see the top).
const bool HeapKept = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

template <class Lib> void Load(benchmark::State& state) {
    std::size_t heap = 0;
    for (auto _ : state) {
        std::size_t before = HeapInUse();
        Clock::time_point start = Clock::now();
        typename Lib::Document doc = Lib::Load();
        Clock::time_point end = Clock::now();
        heap = HeapInUse() - before;
        state.SetIterationTime(Seconds(start, end));
        benchmark::DoNotOptimize(doc.get());
    }
    state.counters["heap_MiB"] = static_cast<double>(heap) / (1024 * 1024);
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

template <class Lib> void Teardown(benchmark::State& state) {
    for (auto _ : state) {
        typename Lib::Document doc = Lib::Load();
        Clock::time_point start = Clock::now();
        doc.reset();
        state.SetIterationTime(Seconds(start, Clock::now()));
    }
}

template <class Lib> void Save(benchmark::State& state) {
    typename Lib::Document doc = Lib::Load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Lib::Save(doc));
    state.SetBytesProcessed(state.iterations() * CodeTable().size());
}

long PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

template <class T> T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One library's loads in the interleaved run: times and the page faults each load took.
struct TSamples {
    std::vector<double> Times; // seconds
    std::vector<long> Faults;

    template <class Lib> void Load(const std::string& text) {
        const long faults = PageFaults();
        const Clock::time_point start = Clock::now();
        typename Lib::Document doc = Lib::Load(text);
        const Clock::time_point end = Clock::now();
        Faults.push_back(PageFaults() - faults);
        Times.push_back(Seconds(start, end));
        benchmark::DoNotOptimize(doc.get());
    }
    double MinMs() const { return *std::min_element(Times.begin(), Times.end()) * 1e3; }
    double MedianMs() const { return Median(Times) * 1e3; }
};

// The system's document and pugixml load the same bytes (range(0) MiB) by turns in one loop,
// each going first every other time, so that both meet the same machine and the same heap.
// The counters give each one's minimum and median load time, the ratios of the two (ours over
// pugixml's) and the median page faults of a load (fresh memory is slow on these machines).
void InterleavedLoad(benchmark::State& state) {
    const std::string& text = CodeTable(static_cast<int>(state.range(0)));
    TSamples vexa, pugi;
    bool vexaFirst = true;
    for (auto _ : state) {
        if (vexaFirst) {
            vexa.Load<Vexa>(text);
            pugi.Load<Pugi>(text);
        } else {
            pugi.Load<Pugi>(text);
            vexa.Load<Vexa>(text);
        }
        vexaFirst = !vexaFirst;
    }
    state.counters["vexa_min_ms"] = vexa.MinMs();
    state.counters["vexa_median_ms"] = vexa.MedianMs();
    state.counters["pugi_min_ms"] = pugi.MinMs();
    state.counters["pugi_median_ms"] = pugi.MedianMs();
    state.counters["ratio_min"] = vexa.MinMs() / pugi.MinMs();
    state.counters["ratio_median"] = vexa.MedianMs() / pugi.MedianMs();
    state.counters["vexa_faults"] = static_cast<double>(Median(vexa.Faults));
    state.counters["pugi_faults"] = static_cast<double>(Median(pugi.Faults));
}

} // namespace

// A load of 1 MiB takes under a millisecond: more turns, so that the minimum and the median
// stand clear of the machine's other work.
BENCHMARK(InterleavedLoad)->ArgName("MiB")->Arg(1)->Iterations(101)->Unit(benchmark::kMillisecond);
BENCHMARK(InterleavedLoad)
    ->ArgName("MiB")
    ->Arg(10)
    ->Arg(40)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Load<Vexa>)->Name("Load/Vexa")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Load<VexaStream>)
    ->Name("Load/VexaStream")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Load<Pugi>)->Name("Load/pugixml")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Load<LibXml2>)->Name("Load/libxml2")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Save<Vexa>)->Name("Save/Vexa")->Unit(benchmark::kMillisecond);
BENCHMARK(Save<Pugi>)->Name("Save/pugixml")->Unit(benchmark::kMillisecond);
BENCHMARK(Save<LibXml2>)->Name("Save/libxml2")->Unit(benchmark::kMillisecond);
BENCHMARK(Teardown<Vexa>)->Name("Teardown/Vexa")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Teardown<Pugi>)->Name("Teardown/pugixml")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Teardown<LibXml2>)
    ->Name("Teardown/libxml2")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
