// What the benchmarks that run other programs read about them and about the machine: a
// process's counters from /proc and the load averages.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace vexa::benchfigures {

// The fields of the process's /proc/<Pid>/stat line, numbered as proc(5) numbers them (1 the
// process id, 2 the command name); empty when the process is gone.
inline std::vector<std::string> StatFields(pid_t Pid) {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    if (name == std::string::npos)
        return {};
    std::vector<std::string> fields{line.substr(0, line.find(' ')), line.substr(0, name + 1)};
    std::istringstream rest(line.substr(name + 2));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// One numeric field of the stat line (0 when the process is gone).
inline double StatField(const std::vector<std::string>& Fields, std::size_t Number) {
    return Number <= Fields.size() ? std::stod(Fields[Number - 1]) : 0;
}

// The minor and major page faults the process has taken so far.
inline long PageFaults(pid_t Pid) {
    const auto fields = StatFields(Pid);
    return static_cast<long>(StatField(fields, 10) + StatField(fields, 12));
}

// The CPU time the process has taken so far (user and system), in milliseconds.
inline double CpuMs(pid_t Pid) {
    const auto fields = StatFields(Pid);
    return (StatField(fields, 14) + StatField(fields, 15)) * 1000.0 /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The machine's load averages over 1, 5 and 15 minutes.
inline std::string LoadAverages() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

inline double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace vexa::benchfigures
