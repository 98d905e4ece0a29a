/*
 * Turns an answered request into its access-log entry and picks the id that ties its log lines
 * together. logRequest gets the text from requestLogLine and writes it alone or with structured
 * fields beside it, depending on the log format. The envelope code is read back from the
 * apiReturnRes value that rJson leaves on the request, so the reply has to be written before the
 * request is logged.
 */
#include "frame/request_log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "frame/log.hpp"

namespace velmo::frame {

namespace {

/// A path as sent may hold any decoded byte; a line break in it would forge a log line.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The unsigned copy keeps UTF-8 text intact: where char is signed, bytes from 0x80 up
        // would compare as negative and be replaced too.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

std::string envelopeCode(const Request& request) {
    auto code = envelopeCodeOf(request);
    return code ? std::to_string(*code) : "-";
}

bool safeIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

}  // namespace

std::optional<int64_t> envelopeCodeOf(const Request& request) {
    const Json* envelope = request.serverParam("apiReturnRes");
    // A reply made by writeJson or writeText alone stores no envelope and ends here.
    if (envelope == nullptr || !envelope->is_object()) return std::nullopt;
    auto it = envelope->find("code");
    if (it == envelope->end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

std::string requestIdFor(std::string_view clientId) {
    if (!clientId.empty() && clientId.size() <= kMaxRequestIdBytes &&
        std::all_of(clientId.begin(), clientId.end(), safeIdChar)) {
        return std::string(clientId);
    }
    // One generator per thread needs no lock and is seeded once; the format pads with zeros, so
    // 255 becomes 00000000000000ff.
    thread_local std::mt19937_64 random{std::random_device{}()};
    return fmt::format("{:016x}", random());
}

void logRequest(const Request& request, std::string_view route, std::chrono::nanoseconds duration) {
    // Checked first so that a disabled info level costs no formatting.
    if (!spdlog::should_log(spdlog::level::info)) return;
    const std::string line = requestLogLine(request, duration);
    RequestIdScope scope(request.id);
    // The plain line carries no route label; only the JSON format uses it.
    if (!jsonLog()) return VLOG_INFO("{}", line);
    const std::string path = printable(request.path);
    const std::string code = envelopeCode(request);
    const AccessFields fields{request.method,       path, route, request.reply.status, code, duration,
                              request.remoteAddress};
    writeLog(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, spdlog::level::info, line, &fields);
}

std::string requestLogLine(const Request& request, std::chrono::nanoseconds duration) {
    const double ms = std::chrono::duration<double, std::milli>(duration).count();
    return fmt::format("{} {} {} code={} {:.2f}ms {}", printable(request.method), printable(request.path),
                       request.reply.status, envelopeCode(request), ms,
                       request.remoteAddress.empty() ? "-" : request.remoteAddress);
}

}  // namespace velmo::frame
