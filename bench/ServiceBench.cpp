// The service client's speed: round trips of a small XML-bean call through the invoker against
// the loopback server, beside a bare libcurl POST of the same bytes; and the writing and
// reading of a SOAP envelope whose entity holds 1,000 properties, beside pugixml saving and
// walking the same document.
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/service/unitVexaServiceType.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "platform/soap/Envelope.h"
#include "testsupport/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vexa;

namespace {

// Both round-trip benchmarks get this same reply, so a difference between their times does not
// come from the size of the answer.
const std::string ReplyBean =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><replyCode>0</replyCode>"
    "<replyMsg></replyMsg></service></head><body><response><items><item name=\"VexaUser\">"
    "<userName>张三</userName></item></items></response></body></root>";

// The invoker benchmark sends this bean and the curl benchmark serialises it into its body, so a
// change here alters both requests together.
std::unique_ptr<TVexaCommonXmlBean> SmallBean() {
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = "vexa.security";
    bean->Service->Action = "loginCheck";
    bean->User->LoginName = "zhangsan";
    bean->Items->AddProperty("Account", "taxpayerName", "北京某某公司");
    return bean;
}

// Registers the reply while it is constructed, so the path is served before a benchmark asks for a
// URL. Each round-trip benchmark declares its own instance ahead of its client, which makes the
// server outlive the calls made to it.
struct TServer {
    TServer() {
        server.Serve("/services/CoreService",
                     test::THttpReply::SoapString("invoke", "urn:CoreService", ReplyBean));
    }
    test::TLoopbackHttpServer server;
};

void BM_InvokerRoundTrip(benchmark::State& state) {
    TServer peer;
    TVexaXMLBeanServiceInvoker invoker;
    invoker.SetWebServicesURL(peer.server.Url(""));
    const auto bean = SmallBean();
    for (auto _ : state)
        if (!invoker.InvokeService(*bean, false))
            state.SkipWithError("the call failed");
    // kIsRate divides the count by the elapsed time: 10,000 iterations in 2 seconds show as 5,000
    // calls/s.
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is what matters here: a thread waiting on a socket uses almost no CPU time, so a
// CPU-based figure would leave the waiting out and inflate the rate.
BENCHMARK(BM_InvokerRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The peer: one libcurl POST of the envelope the invoker sends, reply read into memory.
void BM_CurlPostRoundTrip(benchmark::State& state) {
    TServer peer;
    // Built once ahead of the loop, so the timed part holds the transfer and curl's own setup but
    // no XML writing.
    const std::string body = soap::WriteRequest(
        soap::TInterfaceInfo("CoreService", "urn:CoreService"), "invoke",
        {soap::Arg("xml", TVexaXMLBeanParser::GenerateXMLFromBean(*SmallBean()))});
    const std::string url = peer.server.Url("/services/CoreService");
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. The bytes are dropped; returning their full count tells curl they
    // were taken, as any other number would fail the transfer.
    const auto sink =
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; };
    for (auto _ : state) {
        // A new handle for each call starts with an empty connection cache, so connecting is part
        // of every measured round trip.
        CURL* curl = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // curl keeps the pointer without copying, so body has to live until the transfer ends.
        // With no size given the length comes from strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("the POST failed");
        // The handle refers to this list without copying it, so it can be freed only after the
        // transfer.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CurlPostRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The names are all distinct, property0 to property999, and the values hold non-ASCII text, so
// index 42 gives "值42".
std::unique_ptr<ServiceEntity> ThousandProperties() {
    auto entity = std::make_unique<ServiceEntity>();
    entity->errCode = "0";
    for (int i = 0; i < 1000; ++i)
        entity->setProperty("property" + std::to_string(i), "值" + std::to_string(i));
    return entity;
}

std::string Envelope(const ServiceEntity& entity) {
    const ServiceEntity* pointer = &entity;
    return soap::WriteRequest(soap::TInterfaceInfo("S", "urn:S"), "getResponse",
                              {soap::Arg("return", pointer)});
}

void BM_EnvelopeWrite(benchmark::State& state) {
    const auto entity = ThousandProperties();
    for (auto _ : state)
        benchmark::DoNotOptimize(Envelope(*entity));
}
BENCHMARK(BM_EnvelopeWrite)->Unit(benchmark::kMicrosecond);

void BM_EnvelopeRead(benchmark::State& state) {
    const std::string xml = Envelope(*ThousandProperties());
    for (auto _ : state) {
        // Starts null in each iteration, so every read has to build a new entity, and freeing it
        // is timed too. The type descriptor passed below must match this variable's type.
        std::unique_ptr<ServiceEntity> entity;
        soap::ReadResponse(xml, &soap::SoapTypeOf<std::unique_ptr<ServiceEntity>>(), &entity);
        benchmark::DoNotOptimize(entity);
    }
}
BENCHMARK(BM_EnvelopeRead)->Unit(benchmark::kMicrosecond);

// The peers: pugixml saving the same envelope, and loading it with a walk over every text.
void BM_PugixmlSave(benchmark::State& state) {
    pugi::xml_document document;
    const std::string xml = Envelope(*ThousandProperties());
    // Parsed once outside the loop, leaving only the saving to be timed.
    document.load_buffer(xml.data(), xml.size());
    for (auto _ : state) {
        std::ostringstream out;
        document.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str());
    }
}
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMicrosecond);

void BM_PugixmlLoadAndWalk(benchmark::State& state) {
    const std::string xml = Envelope(*ThousandProperties());
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(xml.data(), xml.size());
        // Envelope / Body / operation / return / props: every property's name and value copied.
        const pugi::xml_node props =
            document.document_element().first_child().first_child().first_child().child("props");
        // Copying into strings puts the peer to work similar to filling an entity. pugixml answers
        // a missing node with an empty one, so if the envelope's nesting changed, the walk would
        // find nothing and look fast without reporting an error.
        std::vector<std::pair<std::string, std::string>> values;
        for (const pugi::xml_node item : props.children())
            values.emplace_back(item.child("name").text().get(), item.child("value").text().get());
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_PugixmlLoadAndWalk)->Unit(benchmark::kMicrosecond);

} // namespace
