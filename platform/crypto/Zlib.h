// zlib streams (RFC 1950) and raw deflate data (RFC 1951, no header) through zlib.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::crypto {

// Raised when zlib cannot compress, or the input is not a complete compressed stream.
class EZlibError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The bytes as a zlib stream at zlib's default compression level.
std::string ZlibCompress(std::string_view bytes);

// The bytes a zlib stream inflates to; bytes after the stream's end are ignored.
std::string ZlibDecompress(std::string_view stream);

// The bytes as raw deflate data at zlib's default compression level.
std::string DeflateRaw(std::string_view bytes);

// The bytes raw deflate data inflates to; bytes after the data's end are ignored.
std::string InflateRaw(std::string_view data);

} // namespace vexa::crypto
