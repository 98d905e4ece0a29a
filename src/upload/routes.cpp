#include "upload/routes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "frame/cors.hpp"
#include "frame/request.hpp"
#include "upload/file_store.hpp"
#include "upload/upload_handler.hpp"

namespace velmo::upload {

void bindUploadRoutes(const frame::Group& uploadGroup, UploadHandler& h) {
    uploadGroup.post("/upImg", h, &UploadHandler::upImg);
    uploadGroup.post("/ckEditorUp", h, &UploadHandler::ckEditorUp);
    uploadGroup.post("/upImgs", h, &UploadHandler::upImgs);
    uploadGroup.post("/upFile", h, &UploadHandler::upFile);
    uploadGroup.post("/upFiles", h, &UploadHandler::upFiles);
}

bool runsInBrowser(std::string_view fileName) {
    static constexpr std::array<std::string_view, 11> kActive = {
        "html", "htm", "xhtml", "shtml", "svg", "svgz", "xml", "xsl", "xslt", "js", "mjs"};
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return false;
    std::string ext(fileName.substr(dot + 1));
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(kActive.begin(), kActive.end(), ext) != kActive.end();
}

void hookUploadedFiles(frame::Router& router) {
    router.hookBeforeServe("/" + std::string(kLocalUploadFolder) + "/*", [](frame::Request& request) {
        frame::applyCorsHeaders(request, request.reply);
        if (runsInBrowser(request.path)) {
            request.reply.setHeader("Content-Disposition", "attachment");
            request.reply.setHeader("Content-Security-Policy", "sandbox");
        }
    });
}

}  // namespace velmo::upload
