// The DES stream form (encrypt and decrypt under the file passphrase) beside nettle's raw ECB
// over the same buffer: the form should cost little more than the block cipher itself.
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"

#include <benchmark/benchmark.h>

#include <nettle/des.h>

namespace {

std::string Buffer(std::int64_t size) {
    std::string bytes(std::size_t(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = char(i * 131 + 7);
    }
    return bytes;
}

// nettle's ECB over the whole buffer in one call, into a buffer allocated once.
template <auto Cipher> void RawEcb(benchmark::State& state) {
    des_ctx ctx;
    const auto key = vexa::crypto::GenerateLMDKey(vexa::FilePassphrase());
    des_set_key(&ctx, key.data());
    const std::string input = Buffer(state.range(0));
    std::string out(input.size(), '\0');
    for (auto _ : state) {
        Cipher(&ctx, input.size(), reinterpret_cast<std::uint8_t*>(out.data()),
               reinterpret_cast<const std::uint8_t*>(input.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void RawEcbEncrypt(benchmark::State& state) {
    RawEcb<des_encrypt>(state);
}
// The same into a new buffer each time, as the stream form must return one: the kernel's cost
// of a fresh large allocation is part of both.
void RawEcbEncryptNewBuffer(benchmark::State& state) {
    des_ctx ctx;
    const auto key = vexa::crypto::GenerateLMDKey(vexa::FilePassphrase());
    des_set_key(&ctx, key.data());
    const std::string input = Buffer(state.range(0));
    for (auto _ : state) {
        std::string out(input.size(), '\0');
        des_encrypt(&ctx, input.size(), reinterpret_cast<std::uint8_t*>(out.data()),
                    reinterpret_cast<const std::uint8_t*>(input.data()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void RawEcbDecrypt(benchmark::State& state) {
    RawEcb<des_decrypt>(state);
}

void StreamFormEncrypt(benchmark::State& state) {
    const std::string plain = Buffer(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexa::DESEncryptStream(plain, true));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void StreamFormDecrypt(benchmark::State& state) {
    const std::string cipher = vexa::DESEncryptStream(Buffer(state.range(0)), true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexa::DESEncryptStream(cipher, false));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr std::int64_t MiB = 1 << 20;

} // namespace

BENCHMARK(RawEcbEncrypt)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(RawEcbEncryptNewBuffer)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(RawEcbDecrypt)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamFormEncrypt)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamFormDecrypt)->Arg(MiB)->Arg(64 * MiB)->Unit(benchmark::kMillisecond);
