#include "frame/request_log.hpp"

#include <fmt/format.h>

namespace velmo::frame {

namespace {

/// A path as sent may hold any decoded byte; a line break in it would forge a log line.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

std::string envelopeCode(const Request& request) {
    const Json* envelope = request.serverParam("apiReturnRes");
    if (envelope == nullptr || !envelope->is_object()) return "-";
    auto it = envelope->find("code");
    if (it == envelope->end() || !it->is_number_integer()) return "-";
    return std::to_string(it->get<int64_t>());
}

}  // namespace

std::string requestLogLine(const Request& request, std::chrono::nanoseconds duration) {
    const double ms = std::chrono::duration<double, std::milli>(duration).count();
    return fmt::format("{} {} {} code={} {:.2f}ms {}", printable(request.method), printable(request.path),
                       request.reply.status, envelopeCode(request), ms,
                       request.remoteAddress.empty() ? "-" : request.remoteAddress);
}

}  // namespace velmo::frame
