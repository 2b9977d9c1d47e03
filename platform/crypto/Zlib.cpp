// Whole-buffer deflate and inflate through zlib's streaming interface; the window bits select
// the zlib wrapper (15) or raw deflate data (-15).
#include "platform/crypto/Zlib.h"

#include <zlib.h>

namespace vexa::crypto {

namespace {

constexpr int ZlibWindowBits = 15;
constexpr int RawWindowBits = -15;
constexpr std::size_t ChunkSize = 16384;

Bytef* NextIn(std::string_view s) {
    // zlib declares next_in as a pointer to non-const bytes, although deflate and inflate only
    // read through it, so the cast never leads to a write into the caller's text.
    return reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
}

[[noreturn]] void Fail(const char* what, const z_stream& zs, int code) {
    throw EZlibError(std::string(what) + ": " + (zs.msg ? zs.msg : zError(code)));
}

std::string Deflate(std::string_view bytes, int windowBits) {
    z_stream zs{};
    int code =
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
        Fail("zlib compression failed", zs, code);
    }
    // deflateBound needs the initialised stream and returns the worst-case size for this input.
    // With that much room a single deflate call with Z_FINISH can complete, so there is no output
    // loop and a result other than Z_STREAM_END counts as failure.
    std::string out(deflateBound(&zs, bytes.size()), '\0');
    zs.next_in = NextIn(bytes);
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    code = deflate(&zs, Z_FINISH);
    // Ends the stream before the result is checked, so success and failure both release zlib's
    // state; total_out and msg are still read from the local struct afterwards.
    deflateEnd(&zs);
    if (code != Z_STREAM_END) {
        Fail("zlib compression failed", zs, code);
    }
    out.resize(zs.total_out);
    return out;
}

// Inflates in chunks of ChunkSize output bytes until the stream ends.
std::string Inflate(std::string_view data, int windowBits) {
    z_stream zs{};
    int code = inflateInit2(&zs, windowBits);
    if (code != Z_OK) {
        Fail("zlib decompression failed", zs, code);
    }
    zs.next_in = NextIn(data);
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[ChunkSize];
    // Each pass offers a whole empty chunk and appends the part that was filled. For 100000 output
    // bytes that is six full chunks (98304 bytes) and then 1696 bytes.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = ChunkSize;
        code = inflate(&zs, Z_NO_FLUSH);
        // Truncated or empty input ends here: once the input is used up, a call that makes no
        // progress returns Z_BUF_ERROR, which keeps the loop from running forever. A stream that
        // asks for a preset dictionary also fails, because Z_NEED_DICT is neither accepted code.
        if (code != Z_OK && code != Z_STREAM_END) {
            const std::string message =
                code == Z_BUF_ERROR ? "unexpected end of data" : (zs.msg ? zs.msg : zError(code));
            inflateEnd(&zs);
            throw EZlibError("zlib decompression failed: " + message);
        }
        out.append(chunk, ChunkSize - zs.avail_out);
    } while (code != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

} // namespace

std::string ZlibCompress(std::string_view bytes) {
    return Deflate(bytes, ZlibWindowBits);
}

std::string ZlibDecompress(std::string_view stream) {
    return Inflate(stream, ZlibWindowBits);
}

// Raw data carries neither header nor checksum, so it has to be read back with InflateRaw;
// ZlibDecompress expects the wrapper.
std::string DeflateRaw(std::string_view bytes) {
    return Deflate(bytes, RawWindowBits);
}

std::string InflateRaw(std::string_view data) {
    return Inflate(data, RawWindowBits);
}

} // namespace vexa::crypto
