// The log files beside the executable (VexaLog.txt for events, ErrorLog.txt for errors) and
// the remote log line handed to the optional reporting library.
#pragma once

#include <string>

namespace vexa {

// One log line without its line end: "【", the local date and time "yyyy-mm-dd hh:nn:ss",
// "】" and Text, in GBK; with Encode set, the DES string form of that line under the core DES
// key instead.
std::string FormatLogLine(const std::string& text, bool encode);

// Appends the log line of Text and CR LF to FilePath, creating the file when it is missing.
// Lines appended from any number of threads arrive whole and none is lost. Raises
// rtl::EInOutError when the file cannot be opened or written; a write that fails half-way
// leaves the file as it is (never cut back, since another process may have appended since).
void AppendLogLine(const std::string& filePath, const std::string& text, bool encode);

// Appends a log line with Text to VexaLog.txt in the executable's directory; never raises (a
// line that cannot be written is lost).
void LogInfo(const std::string& text, bool encode = false);

// Appends a log line with Text to ErrorLog.txt in the executable's directory. Raises
// rtl::EInOutError when the file cannot be written; the file then keeps its earlier content.
void SaveExceptionToErrorLogFile(const std::string& text, bool encode = false);

// Sends the remote log line of Text (machine name, adapter address, time, Text) to the
// reporting library unless the global setting SYSTEM.EMAILNOTENABLE is "0". Never raises.
// Callable from any thread: off the main thread the line (with the time of the call) is
// handed to the main thread, which reads the setting and sends it.
void doRecUserInfo(const std::string& text);

// The remote log line of Text: "【机器名称：" name "(MAC地址: " address ")" time ": " Text.
std::string RemoteLogLine(const std::string& text);

// Passes Line, in GBK, to ZentracEx of the reporting library libZentrac.so in the
// executable's directory, loaded for this call only; nothing happens when the library or the
// procedure is missing.
void LoadZentracEx(const std::string& line);

} // namespace vexa
