/*
 * Builds a log line from host name, adapter address and local time, and separately converts a
 * finished line to GBK for a procedure looked up at run time.
 */
#include "platform/system/RemoteLog.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/system/HostInfo.h"
#include "platform/system/Paths.h"
#include "platform/system/SharedLibrary.h"

namespace vexa::sys {

namespace {

constexpr const char* ReportingLibrary = "libZentrac.so";
constexpr const char* ReportingProcedure = "ZentracEx";

} // namespace

std::string RemoteLogLine(const std::string& text) {
    return "【机器名称：" + HostName() + "(MAC地址: " + MacAddressOfAdapter("/sys/class/net", 0) +
           ")" + rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", rtl::Now()) + ": " + text;
}

void SendRemoteLogLine(const std::string& line) {
    // When ExecutableDir is "", the bare file name is refused by TSharedLibrary, Symbol returns
    // null and nothing is sent.
    const TSharedLibrary library(ExecutableDir() + ReportingLibrary);
    using TProcedure = void (*)(const char*);
    const auto procedure = reinterpret_cast<TProcedure>(library.Symbol(ReportingProcedure));
    if (procedure == nullptr)
        return;
    const std::string gbk = rtl::Utf8ToGbk(line);
    procedure(gbk.c_str());
}

} // namespace vexa::sys
