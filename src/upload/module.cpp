/*
 * Wires uploads into the server in two steps. build creates the store and hands it to a new
 * UploadService; bind then fetches that service, so it must run after build, and connects handler,
 * routes, body limit and the hook for served files.
 */
#include "upload/module.hpp"

#include "cache/shared_state.hpp"
#include "frame/log.hpp"
#include "settings/config_service.hpp"
#include "upload/file_store.hpp"
#include "upload/routes.hpp"
#include "upload/upload_handler.hpp"
#include "upload/upload_service.hpp"

namespace velmo::upload {

namespace {

void build(wiring::Parts& parts) {
    const frame::Config& config = parts.config();
    // Without a store every upload fails.
    auto fileStore = makeFileStore(config);
    if (!fileStore)
        VLOG_WARN("upload.type \"{}\" names no upload store: uploads will fail",
                  config.getString("upload.type"));
    if (parts.get<cache::Cluster>().enabled && config.getString("upload.type") == "local") {
        VLOG_WARN(
            "uploads are stored on this machine only (upload.type = \"local\"): fine when every process "
            "shares the folder below server.ServerRoot, otherwise set upload.type = \"tencentCOS\"");
    }
    // The service is created even with a null store, so bind still finds it.
    parts.make<UploadService>(parts.get<settings::ConfigService>(), std::move(fileStore));
}

void bind(wiring::Parts& parts, const wiring::Routes& routes) {
    auto& uploads = parts.get<UploadService>();
    auto& handler = parts.make<UploadHandler>(uploads);
    bindUploadRoutes(routes.system.group("/upload").withBodyLimit(
                         uploadBodyLimit(uploads, routes.server.uploadMaxBodyBytes)),
                     handler);
    // Hooked on the router itself, since stored files are served outside the upload group.
    hookUploadedFiles(routes.router);
}

}  // namespace

wiring::Module module() { return {.name = "upload", .build = build, .bind = bind}; }

// Captures the service by reference, so it must outlive the returned limit; floor is copied.
frame::BodyLimit uploadBodyLimit(const UploadService& uploads, uint64_t floor) {
    return [&uploads, floor] { return uploads.bodyLimit(floor); };
}

}  // namespace velmo::upload
