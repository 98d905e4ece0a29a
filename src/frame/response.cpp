#include "frame/response.hpp"

#include "frame/api_error.hpp"

namespace velmo::frame {

Json envelope(int code, std::string_view msg, Json data) {
    Json env = Json::object();
    env["code"] = code;
    env["data"] = std::move(data);
    env["msg"] = msg;
    return env;
}

void writeJson(Request& request, const Json& body) {
    Reply& reply = request.reply;
    reply.status = 200;
    reply.contentType = "application/json";
    reply.body = encodeJson(body);
    reply.file.reset();
    reply.written = true;
}

void rJson(Request& request, int code, std::string_view msg, Json data) {
    Json env = envelope(code, msg, std::move(data));
    writeJson(request, env);
    // What reads the stored envelope after the reply (the operation log, the request log) wants its
    // code and message only; leaving the data out spares copying a whole list reply twice more.
    env.erase("data");
    request.setParam("apiReturnRes", std::move(env));
}

void susJson(Request& request, std::string_view msg, Json data) {
    rJson(request, kCodeSuccess, msg, std::move(data));
}

void failJson(Request& request, std::string_view msg, Json data) {
    rJson(request, kCodeFailure, msg, std::move(data));
}

void jsonExit(Request& request, int code, std::string_view msg, Json data) {
    rJson(request, code, msg, std::move(data));
    throw StopRequest{};
}

void writeText(Reply& reply, unsigned status, std::string_view text) {
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::string(text);
    reply.file.reset();
    reply.written = true;
}

}  // namespace velmo::frame
