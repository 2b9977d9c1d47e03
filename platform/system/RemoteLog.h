// The remote log line: one line about this machine handed to the optional reporting library
// beside the executable. The client and the updater program send the same line.
#pragma once

#include <string>

namespace vexa::sys {

// The remote log line of Text: "【机器名称：" host name "(MAC地址: " first adapter address ")",
// the local time "yyyy-mm-dd hh:nn:ss", ": " and Text.
std::string RemoteLogLine(const std::string& text);

// Passes Line, in GBK, to ZentracEx of the reporting library libZentrac.so in the
// executable's directory, loaded by its absolute path for this call only; nothing happens
// when the library or the procedure is missing.
void SendRemoteLogLine(const std::string& line);

} // namespace vexa::sys
