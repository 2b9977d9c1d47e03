// The texts of the service invoker's statuses: 0 success, 1 the service answered with a reply
// code other than "0", 3 the network failed, 2 and 4 to 6 other failures.
#pragma once

#include <array>

namespace vexa {

inline constexpr std::array<const char*, 7> SERVICE_STATUS_DESCRIPTION = {
    "调用服务返回成功",         "调用服务返回错误",
    "系统出现未知错误，请重试", "网络连接失败，请检查网络设置或稍候再试",
    "系统出现未知错误，请重试", "系统出现未知错误，请重试",
    "系统出现未知错误，请重试",
};

} // namespace vexa
