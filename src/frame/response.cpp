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

namespace {

void setJsonBody(Reply& reply, std::string body) {
    reply.status = 200;
    reply.contentType = "application/json";
    reply.body = std::move(body);
    reply.file.reset();
    reply.written = true;
}

// What reads the stored envelope after the reply (the operation log, the request log) wants its code
// and message only; leaving the data out spares copying a whole list reply twice more.
void keepEnvelope(Request& request, Json env) {
    env.erase("data");
    request.setParam("apiReturnRes", std::move(env));
}

}  // namespace

void writeJson(Request& request, const Json& body) { setJsonBody(request.reply, encodeJson(body)); }

void rJson(Request& request, int code, std::string_view msg, Json data) {
    Json env = envelope(code, msg, std::move(data));
    writeJson(request, env);
    keepEnvelope(request, std::move(env));
}

void rJson(Request& request, int code, std::string_view msg, const JsonText& data) {
    // The envelope's keys in their order, as encodeJson writes them, with the data's text in place.
    std::string body;
    body.reserve(data.text->size() + msg.size() + 40);
    body.append("{\"code\":").append(std::to_string(code)).append(",\"data\":").append(*data.text);
    body.append(",\"msg\":").append(encodeJson(Json(msg))).push_back('}');
    setJsonBody(request.reply, std::move(body));
    keepEnvelope(request, envelope(code, msg));
}

void susJson(Request& request, std::string_view msg, Json data) {
    rJson(request, kCodeSuccess, msg, std::move(data));
}

void susJson(Request& request, std::string_view msg, const JsonText& data) {
    rJson(request, kCodeSuccess, msg, data);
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
