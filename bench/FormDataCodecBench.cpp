// The form-data codec on a 2 MiB workbook: Encrypt and Decrypt beside the DES stream form on
// the same bytes, and Pack of the workbook with 200 KiB of XML under the submission settings.
#include "core/domain/unitVexaFormData.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"

#include <benchmark/benchmark.h>

namespace {

// Every throughput figure is based on this plain size, so the encrypting and decrypting rows
// compare directly.
constexpr std::size_t WorkbookSize = 2 * 1024 * 1024;
// A lower bound: Xml() stops at the first whole row that reaches it and then closes the form, so
// its text is slightly longer.
constexpr std::size_t XmlSize = 200 * 1024;

std::string Workbook() {
    std::string bytes(WorkbookSize, '\0');
    // The pattern repeats every 251 bytes and is the same on each call (7, 138, 18, ...), so all
    // the benchmarks work on identical input.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

std::string Xml() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?><form>";
    for (int row = 0; xml.size() < XmlSize; ++row)
        xml += "<row id=\"" + std::to_string(row) + "\"><c1>12345.67</c1><c2>text</c2></row>";
    return xml + "</form>";
}

void DesStreamForm(benchmark::State& state) {
    const std::string workbook = Workbook();
    for (auto _ : state) {
        // The key is derived inside the loop, so its cost is part of the DES figure.
        const auto key = vexa::crypto::GenerateLMDKey(vexa::FormDataPassphrase());
        benchmark::DoNotOptimize(vexa::crypto::DESEncryptStream(workbook, key, true));
    }
    state.SetBytesProcessed(state.iterations() * WorkbookSize);
}

void GeneratorEncrypt(benchmark::State& state) {
    const std::string workbook = Workbook();
    const vexa::TVFDGenerator generator("form.vfd", vexa::FormDataPassphrase());
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Encrypt(workbook));
    state.SetBytesProcessed(state.iterations() * WorkbookSize);
}

void GeneratorDecrypt(benchmark::State& state) {
    const vexa::TVFDGenerator generator("form.vfd", vexa::FormDataPassphrase());
    // Encrypted once before the loop, so only Decrypt is timed; the rate below counts the plain
    // workbook's bytes, not the encrypted ones.
    const std::string encrypted = generator.Encrypt(Workbook());
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Decrypt(encrypted));
    state.SetBytesProcessed(state.iterations() * WorkbookSize);
}

void GeneratorPack(benchmark::State& state) {
    const std::string workbook = Workbook();
    const std::string xml = Xml();
    const vexa::TVFDGenerator generator("form.vfd", vexa::FormDataPassphrase());
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Pack(&workbook, xml));
    // xml.size() rather than XmlSize, because the generated text runs past that bound.
    state.SetBytesProcessed(state.iterations() * (WorkbookSize + xml.size()));
}

} // namespace

BENCHMARK(DesStreamForm)->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratorEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratorDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratorPack)->Unit(benchmark::kMillisecond);
