#pragma once
// One HTTP exchange as handlers see it: the parsed request, its parameters, its context and its reply.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/api_error.hpp"
#include "frame/context.hpp"
#include "frame/json.hpp"
#include "frame/params.hpp"

namespace velmo::frame {

/// One file part of a multipart body.
struct UploadedFile {
    std::string fieldName;
    std::string fileName;
    std::string contentType;
    std::string data;
};

/// What the server sends back. A handler fills it through the envelope operations (response.hpp).
struct Reply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::filesystem::path> file;  ///< a static file to stream instead of `body`
    bool written = false;                       ///< a reply has been produced; later steps must not run

    /// Sets a header, replacing one of the same name (case-insensitive).
    void setHeader(std::string_view name, std::string value);
    const std::string* header(std::string_view name) const;
};

/// Default of Request::maxParams (server.MaxParams).
inline constexpr size_t kDefaultMaxParams = 2000;
/// Deepest nesting of arrays and objects a JSON body may have; deeper bodies are malformed.
inline constexpr size_t kMaxJsonDepth = 256;
/// The refusal of a request with more parameters than allowed.
inline constexpr const char* kTooManyParams = "请求参数过多";

class Request {
  public:
    std::string method;  ///< as sent, e.g. "GET"
    std::string target;  ///< path and query as sent
    std::string path;    ///< percent-decoded path without the query (as sent when pathRefused)
    /// The path cannot name anything here (an encoded "/", a dot segment, an escape left after decoding):
    /// the request is answered as not found without reaching a route, a hook or a file.
    bool pathRefused = false;
    /// The path the route that runs was bound to ("/system/auth/editUser" for a request to
    /// ".../editUser/"); empty while no route has been matched. Every check that judges a route (the token
    /// check's exemptions, the access check, the operation log's rule) reads routePath(), never the text
    /// the client sent, so another spelling of a path can never reach a route unjudged.
    std::string_view route;
    std::string query;  ///< raw query text after "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;  ///< client address without port; IPv6 in brackets ("[::1]")
    bool keepAlive = true;
    /// The peer is one of the configured proxies (server.TrustedProxies), so its forwarding headers
    /// name the client; from any other peer they are ignored.
    bool fromTrustedProxy = false;
    /// Most parameters (query, form and multipart fields, JSON members at any depth) the request may
    /// carry; more are refused with kTooManyParams before the values are built.
    size_t maxParams = kDefaultMaxParams;
    /// The id the log lines and the reply carry: the client's X-Request-Id when it is a short safe text,
    /// else one the server made up.
    std::string id;
    /// The route group that served the request, as an index into Router::routeGroups().
    uint32_t routeGroup = 0;

    /// The bound path of the matched route, or the request's path when no route matched.
    std::string_view routePath() const { return route.empty() ? std::string_view(path) : route; }

    /// The value of a request header (case-insensitive name), or empty text.
    std::string_view header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;

    /// Every parameter of the request (parsed on first use). Throws ApiError for a body that claims to
    /// be JSON or multipart and cannot be read, once: later calls give the parameters that could be read.
    const Params& params();
    /// The parameters that could be read, never throwing for the body: when it cannot be read, those of
    /// the query and the server. The body's error is left for the next params(), so a step that only looks
    /// for one value (the token) does not hide it from the handler.
    const Params& readableParams();
    /// The file parts of a multipart body (parsed with params()).
    const std::vector<UploadedFile>& files();
    /// A value the server sets on the request ("apiReturnRes", "userInfo"); it wins over every other source.
    void setParam(const std::string& name, Json value);
    /// The value set by setParam, or null.
    const Json* serverParam(std::string_view name) const;

    /// The request context, present once the context middleware has run.
    std::optional<Context> context;
    /// Values that one step of the chain leaves for a later one (e.g. the matched menu rule title).
    Json locals = Json::object();

    Reply reply;

    /// Forgets everything a run of the chain left on the request (reply, context, locals, parameters
    /// parsed or set), so that it can be run again from the start as it was read.
    void restart();

  private:
    void parseParams();
    void parseSources();
    void throwBodyError();
    void parseJsonBody();
    std::string_view type() const { return header("Content-Type"); }

    bool parsed_ = false;
    std::optional<ApiError> bodyError_;  ///< the error of an unreadable body, until params() reports it
    Params params_;
    Params serverParams_;
    std::vector<UploadedFile> files_;
};

/// Splits a multipart/form-data body into fields (into `params`) and files. False when the body is not
/// well formed for the boundary. Throws ApiError kTooManyParams past `maxParts` parts.
bool parseMultipart(std::string_view body, std::string_view boundary, Params& params,
                    std::vector<UploadedFile>& files, size_t maxParts = kDefaultMaxParams);

/// The shape of a JSON text, measured without building it: how deep it nests and how many object members
/// it has at any depth. nullopt when it is not well-formed JSON or nests deeper than `maxDepth` (the scan
/// stops there, so a hostile text costs no more than its length).
struct JsonShape {
    size_t depth = 0;
    size_t members = 0;
};
std::optional<JsonShape> measureJson(std::string_view text, size_t maxDepth = kMaxJsonDepth);

/// The value of `key` inside a header such as `multipart/form-data; boundary=xyz` (quotes removed).
std::string headerAttribute(std::string_view header, std::string_view key);

bool iequals(std::string_view a, std::string_view b);

}  // namespace velmo::frame
