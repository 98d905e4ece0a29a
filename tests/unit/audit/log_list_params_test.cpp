// The list parameters of each log as a request binds them and the API description shows them: in the
// declared order, the client's order where it stands among the filters, each text in its own field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/login_log_service.hpp"
#include "audit/oper_log_service.hpp"
#include "frame/params.hpp"
#include "frame/route_doc.hpp"

namespace velmo::audit {
namespace {

template <class Req>
std::vector<std::string> describedNames() {
    std::vector<std::string> names;
    for (const auto& param : frame::takes<Req>().params) names.push_back(param.name);
    return names;
}

/// Each parameter bound from a value of its own ("<name>!"); returns the filter texts in order and
/// the order pair.
template <class Logs>
std::vector<std::string> boundTexts(const std::vector<std::string>& names, size_t filters) {
    frame::Params params;
    for (const auto& name : names) params.set(name, name + "!");
    const auto req = frame::bindParams<typename Logs::ListReq>(params);
    std::vector<std::string> out;
    for (size_t i = 0; i < filters; ++i) out.push_back(req.value(i));
    out.push_back(req.orderColumn);
    out.push_back(req.orderDirection);
    return out;
}

TEST(LogListParamsTest, InTheDeclaredOrderEachInItsOwnField) {
    const std::vector<std::string> paging = {"beginTime", "endTime", "pageNum", "pageSize", "orderBy"};
    const auto withPaging = [&](std::vector<std::string> names) {
        names.insert(names.end(), paging.begin(), paging.end());
        return names;
    };
    EXPECT_EQ(describedNames<LoginLogs::ListReq>(),
              withPaging({"userName", "status", "ipaddr", "orderByColumn", "isAsc", "loginLocation"}));
    EXPECT_EQ(describedNames<OperLogs::ListReq>(),
              withPaging({"title", "operName", "status", "orderByColumn", "isAsc", "requestMethod"}));

    const std::vector<std::string> login = {"userName",      "status",        "ipaddr",
                                            "loginLocation", "orderByColumn", "isAsc"};
    EXPECT_EQ(boundTexts<LoginLogs>(login, 4),
              (std::vector<std::string>{"userName!", "status!", "ipaddr!", "loginLocation!", "orderByColumn!",
                                        "isAsc!"}));
    const std::vector<std::string> oper = {"title",         "operName",      "status",
                                           "requestMethod", "orderByColumn", "isAsc"};
    EXPECT_EQ(boundTexts<OperLogs>(oper, 4),
              (std::vector<std::string>{"title!", "operName!", "status!", "requestMethod!", "orderByColumn!",
                                        "isAsc!"}));
}

}  // namespace
}  // namespace velmo::audit
