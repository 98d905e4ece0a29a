#include "frame/swagger.hpp"

#include <memory>

#include "frame/crypto.hpp"
#include "frame/packed.hpp"
#include "frame/response.hpp"

namespace velmo::frame {

SwaggerSettings SwaggerSettings::fromConfig(const Config& config) {
    return {config.getString("swagger.Title"), config.getString("swagger.Host"),
            config.getString("swagger.BasePath"), config.getString("swagger.User"), config.getString("swagger.Pass")};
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
    auto decoded = base64Decode(auth.substr(6));
    return decoded && *decoded == s.user + ":" + s.pass;
}

}  // namespace

void installSwagger(Router& router, Json description, SwaggerSettings settings) {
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
