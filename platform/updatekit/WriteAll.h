// Writing a whole buffer to a file descriptor, across short writes and interruptions.
#pragma once

#include <cstddef>

namespace vexa::updatekit {

// Writes every byte; false (errno set) when the descriptor takes no more.
bool WriteAll(int fd, const char* data, std::size_t size);

} // namespace vexa::updatekit
