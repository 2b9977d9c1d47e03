// Whole-file reads and writes. A write goes to a temporary file beside the target that is
// renamed over it only when complete, so a failed or interrupted save never destroys the
// previous file.
#pragma once

#include <string>
#include <string_view>

namespace vexa::rtl {

// The whole content of the file; raises EInOutError when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Replaces (or creates) the file with the bytes atomically; raises EInOutError on failure,
// leaving any previous file as it was. An existing file keeps its permissions.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

} // namespace vexa::rtl
