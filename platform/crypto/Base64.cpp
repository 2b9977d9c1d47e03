// Base64 over nettle's encoder and decoder. nettle's decoder silently skips white space, so the
// strict form checks the characters itself before decoding.
#include "platform/crypto/Base64.h"

#include <nettle/base64.h>

#include <algorithm>
#include <cstdint>

namespace vexa::crypto {

namespace {

// Converts between bytes and Base64 text, with three ways of reading that differ in what they
// tolerate. The strict reading validates the text and the MIME reading filters it, and both then
// share one decoding helper that throws on bad input. The prefix reading runs its own bit loop
// instead, since it must stop quietly where the others would fail.
constexpr std::size_t MimeLineLength = 76;

std::string DecodeChecked(std::string_view text) {
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    // The buffer has room for the largest possible result; the decoder then sets length to the
    // bytes written. "TQ==" reserves 3 bytes and is trimmed to 1.
    std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
    std::size_t length = out.size();
    const bool ok = base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(out.data()),
                                         text.size(), text.data()) &&
                    base64_decode_final(&ctx);
    if (!ok) {
        throw EBase64Error("Invalid Base64 text");
    }
    out.resize(length);
    return out;
}

} // namespace

bool IsBase64Char(char c) {
    return Base64Alphabet.find(c) != std::string_view::npos;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(out.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::string Base64EncodeMime(std::string_view bytes) {
    const std::string line = Base64Encode(bytes);
    std::string out;
    out.reserve(line.size() + line.size() / MimeLineLength * 2);
    for (std::size_t pos = 0; pos < line.size(); pos += MimeLineLength) {
        // The break goes before each line except the first, so the text never ends in one: 57
        // bytes give 76 characters and no break, 58 bytes give 76, a break and 4 more.
        if (pos > 0) {
            out += "\r\n";
        }
        out.append(line, pos, MimeLineLength);
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    // For empty or all-"=" text the search yields npos, and npos + 1 wraps to 0, giving an empty
    // body. Empty text therefore passes, while "====" fails on its four padding characters.
    const auto body = text.substr(0, text.find_last_not_of('=') + 1);
    const bool wellFormed = text.size() % 4 == 0 && text.size() - body.size() <= 2 &&
                            std::all_of(body.begin(), body.end(), IsBase64Char);
    if (!wellFormed) {
        throw EBase64Error("Invalid Base64 text");
    }
    return DecodeChecked(text);
}

std::string Base64DecodePrefix(std::string_view text) {
    std::string out;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : text) {
        const auto value = Base64Alphabet.find(c);
        if (value == std::string_view::npos)
            break;
        accumulator = accumulator << 6 | std::uint32_t(value);
        bits += 6;
        // At most 12 bits are pending here. In "TWE=", T and W give 12 bits: 8 leave as "M" and 4
        // wait; E makes 10, giving "a" with 2 dropped at the "=".
        if (bits >= 8) {
            bits -= 8;
            out += char(accumulator >> bits);
            accumulator &= (1u << bits) - 1;
        }
    }
    return out;
}

std::string Base64DecodeMime(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    // "=" is kept so that the decoder can still check the padding.
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return c == '=' || IsBase64Char(c); });
    return DecodeChecked(kept);
}

} // namespace vexa::crypto
