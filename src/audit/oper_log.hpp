#pragma once
// sys_oper_log: one row per call under the /system interface group.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "store/mapping.hpp"

namespace velmo::audit {

/// The column names of sys_oper_log, one member per column in table order.
struct SysOperLogColumns {
    std::string_view operId = "oper_id";
    std::string_view title = "title";
    std::string_view businessType = "business_type";
    std::string_view method = "method";
    std::string_view requestMethod = "request_method";
    std::string_view operatorType = "operator_type";
    std::string_view operName = "oper_name";
    std::string_view deptName = "dept_name";
    std::string_view operUrl = "oper_url";
    std::string_view operIp = "oper_ip";
    std::string_view operLocation = "oper_location";
    std::string_view operParam = "oper_param";
    std::string_view jsonResult = "json_result";
    std::string_view status = "status";
    std::string_view errorMsg = "error_msg";
    std::string_view operTime = "oper_time";
};

/// The column-name record of sys_oper_log.
inline constexpr SysOperLogColumns kSysOperLogColumns{};

/// One row of sys_oper_log.
struct SysOperLog {
    uint64_t operId = 0;        ///< row id
    std::string title;          ///< title of the matched menu rule
    int64_t businessType = 0;   ///< kind of operation
    std::string method;         ///< request path without query text
    std::string requestMethod;  ///< HTTP method
    int64_t operatorType = 0;   ///< kind of operator
    std::string operName;       ///< user name of the caller
    std::string deptName;       ///< department name of the caller
    std::string operUrl;        ///< request path with its query text
    std::string operIp;         ///< client address
    std::string operLocation;   ///< place derived from the address
    std::string operParam;      ///< request parameters as text
    std::string jsonResult;     ///< reply envelope without data, as JSON text
    int64_t status = 0;         ///< 1 when the reply code was 0, otherwise 0
    std::string errorMsg;       ///< error message
    store::Time operTime;       ///< time of the call

    static constexpr auto kColumns =
        std::make_tuple(store::column(kSysOperLogColumns.operId, &SysOperLog::operId),
                        store::column(kSysOperLogColumns.title, &SysOperLog::title),
                        store::column(kSysOperLogColumns.businessType, &SysOperLog::businessType),
                        store::column(kSysOperLogColumns.method, &SysOperLog::method),
                        store::column(kSysOperLogColumns.requestMethod, &SysOperLog::requestMethod),
                        store::column(kSysOperLogColumns.operatorType, &SysOperLog::operatorType),
                        store::column(kSysOperLogColumns.operName, &SysOperLog::operName),
                        store::column(kSysOperLogColumns.deptName, &SysOperLog::deptName),
                        store::column(kSysOperLogColumns.operUrl, &SysOperLog::operUrl),
                        store::column(kSysOperLogColumns.operIp, &SysOperLog::operIp),
                        store::column(kSysOperLogColumns.operLocation, &SysOperLog::operLocation),
                        store::column(kSysOperLogColumns.operParam, &SysOperLog::operParam),
                        store::column(kSysOperLogColumns.jsonResult, &SysOperLog::jsonResult),
                        store::column(kSysOperLogColumns.status, &SysOperLog::status),
                        store::column(kSysOperLogColumns.errorMsg, &SysOperLog::errorMsg),
                        store::column(kSysOperLogColumns.operTime, &SysOperLog::operTime));
};

}  // namespace velmo::audit
