#include "frame/swagger.hpp"

#include <cctype>
#include <memory>

#include "crypto/crypto.hpp"
#include "frame/packed.hpp"
#include "frame/response.hpp"

namespace velmo::frame {

SwaggerSettings SwaggerSettings::fromConfig(const Config& config) {
    return {config.getString("swagger.Title"), config.getString("swagger.Host"),
            config.getString("swagger.BasePath"), config.getString("swagger.User"),
            config.getString("swagger.Pass")};
}

Json loadPackedDescription() {
    std::string_view text = packedSwaggerJson();
    try {
        Json doc = Json::parse(text.begin(), text.end());
        if (!doc.is_object()) throw std::runtime_error("the description is not a JSON object");
        return doc;
    } catch (const Json::exception& e) {
        throw std::runtime_error(e.what());
    }
}

namespace {

bool authorized(const Request& request, const SwaggerSettings& s) {
    if (s.user.empty() && s.pass.empty()) return true;
    std::string_view auth = request.header("Authorization");
    if (auth.size() < 6 || !iequals(auth.substr(0, 6), "Basic ")) return false;
    auto decoded = crypto::base64Decode(auth.substr(6));
    return decoded && *decoded == s.user + ":" + s.pass;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

Json propertyOf(const ParamDoc& p) {
    Json out = Json::object();
    out["type"] = p.type;
    if (p.type == "array") out["items"] = Json{{"type", p.itemType}};
    if (p.type == "integer") out["format"] = "int64";
    if (!p.message.empty()) out["description"] = p.message;
    if (!p.rules.empty()) out["x-rules"] = p.rules;
    return out;
}

Json parametersOf(const RouteDoc& doc, bool inQuery) {
    Json params = Json::array();
    if (inQuery) {
        for (const auto& p : doc.params) {
            Json param = Json::object();
            param["name"] = p.name;
            param["in"] = "query";
            param["required"] = p.required;
            const Json property = propertyOf(p);
            for (const auto& [key, value] : property.items()) param[key] = value;
            if (p.type == "array") param["collectionFormat"] = "multi";
            params.push_back(std::move(param));
        }
        return params;
    }
    if (doc.params.empty()) return params;
    Json schema = Json::object();
    schema["type"] = "object";
    Json required = Json::array();
    Json properties = Json::object();
    for (const auto& p : doc.params) {
        if (p.required) required.push_back(p.name);
        properties[p.name] = propertyOf(p);
    }
    if (!required.empty()) schema["required"] = std::move(required);
    schema["properties"] = std::move(properties);
    Json body = Json::object();
    body["name"] = "body";
    body["in"] = "body";
    body["required"] = !schema.value("required", Json::array()).empty();
    body["schema"] = std::move(schema);
    params.push_back(std::move(body));
    return params;
}

/// The tag of a path: its folder ("/system/auth/menuList" is tagged "/system/auth").
std::string tagOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

Json describeRoutes(const Json& base, const std::vector<RouteInfo>& routes, const TokenFreeTest& tokenFree) {
    Json out = base;
    const Json* basePaths = base.contains("paths") && base["paths"].is_object() ? &base["paths"] : nullptr;
    Json paths = Json::object();
    for (const auto& route : routes) {
        const bool any = route.method == Method::Any;
        const std::string method = any ? "post" : lower(methodName(route.method));
        Json op = Json::object();
        const Json* known = nullptr;
        if (basePaths != nullptr && basePaths->contains(route.path) &&
            (*basePaths)[route.path].contains(method)) {
            known = &(*basePaths)[route.path][method];
        }
        op["tags"] =
            known != nullptr && known->contains("tags") ? (*known)["tags"] : Json::array({tagOf(route.path)});
        op["summary"] =
            known != nullptr && known->contains("summary") ? (*known)["summary"] : Json(route.path);
        if (known != nullptr && known->contains("description")) op["description"] = (*known)["description"];
        if (any) op["x-anyMethod"] = true;
        op["parameters"] =
            parametersOf(route.doc, route.method == Method::Get || route.method == Method::Delete);
        // A handler that reads its parameters itself has none to show.
        if (!route.doc.known) op["x-parametersUndescribed"] = true;
        if (tokenFree && tokenFree(route.path)) op["security"] = Json::array();
        if (known != nullptr && known->contains("responses")) {
            op["responses"] = (*known)["responses"];
        } else {
            op["responses"] = {
                {"200", {{"description", "envelope"}, {"schema", {{"$ref", "#/definitions/Response"}}}}}};
        }
        paths[route.path][method] = std::move(op);
    }
    out["paths"] = std::move(paths);
    out["securityDefinitions"] = {{"Bearer",
                                   {{"type", "apiKey"},
                                    {"name", "Authorization"},
                                    {"in", "header"},
                                    {"description", "\"Bearer <token>\" with the token of /system/login"}}}};
    out["security"] = Json::array({Json{{"Bearer", Json::array()}}});
    return out;
}

void installSwagger(Router& router, Json description, SwaggerSettings settings,
                    const TokenFreeTest& tokenFree) {
    description = describeRoutes(description, router.routes(), tokenFree);
    if (!settings.title.empty()) description["info"]["title"] = settings.title;
    auto doc = std::make_shared<const Json>(std::move(description));
    auto conf = std::make_shared<const SwaggerSettings>(std::move(settings));
    router.hookBeforeServe("/swagger/*", [doc, conf](Request& request) {
        if (request.method != "GET") return;
        if (!authorized(request, *conf)) {
            writeText(request.reply, 401, "Unauthorized");
            request.reply.setHeader("WWW-Authenticate", "Basic realm=\"API\"");
            return;
        }
        std::string_view rest = std::string_view(request.path).substr(std::string_view("/swagger").size());
        if (rest == "/swagger.json") {
            Json out = *doc;
            if (!out.contains("host")) {
                out["host"] = conf->host.empty() ? std::string(request.header("Host")) : conf->host;
            }
            if (!out.contains("basePath")) out["basePath"] = conf->basePath.empty() ? "/" : conf->basePath;
            writeJson(request, out);
        } else if (rest.empty()) {
            // Relative links of the page resolve against the folder.
            writeText(request.reply, 301, "");
            request.reply.setHeader("Location", "/swagger/");
        } else if (rest == "/" || rest == "/index.html") {
            writeText(request.reply, 200, packedSwaggerPage());
            request.reply.contentType = "text/html; charset=utf-8";
        } else {
            writeText(request.reply, 404, "Not Found");
        }
    });
}

}  // namespace velmo::frame
