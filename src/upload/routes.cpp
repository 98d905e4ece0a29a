/*
 * Registers the upload endpoints with their form and reply descriptions, and sets the headers
 * under which stored files are served. The two halves meet only in the local upload folder: the
 * endpoints lead to files being put there, and the hook acts on later requests for them.
 * runsInBrowser decides from the extension alone which of those files get the stricter headers.
 */
#include "upload/routes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "frame/cors.hpp"
#include "frame/request.hpp"
#include "upload/file_info.hpp"
#include "upload/file_store.hpp"
#include "upload/upload_handler.hpp"

namespace velmo::upload {

namespace {

/// The form of an upload of one file in field "file".
frame::RouteDoc oneFile() {
    return frame::takesForm({frame::fileField("file", "上传的文件")})
        .returns(frame::objectSchema({{"fileInfo", FileInfo::schema()}}));
}

/// The form of an upload of several files: the field "file[]" repeated (or "file", or "file[0]",
/// "file[1]"...).
frame::RouteDoc manyFiles() {
    return frame::takesForm({frame::fileField("file[]", "上传的文件；多个文件时重复此字段"),
                             frame::fileField("file", "也可用此字段名上传", false)})
        .returns(frame::objectSchema({{"fileInfos", frame::arrayOf(FileInfo::schema())}}));
}

/// The editor's own reply: {"fileName", "uploaded": 1, "url"}, or {"error": {"message", "number": 105}}.
Json editorReplySchema() {
    Json error = frame::objectSchema({{"message", frame::textSchema()}, {"number", frame::integerSchema()}});
    // Success and failure share one flat schema, with "error" beside the success members, although
    // a reply carries one form or the other.
    Json out = frame::objectSchema({{"fileName", frame::textSchema()},
                                    {"uploaded", frame::integerSchema()},
                                    {"url", frame::textSchema()},
                                    {"error", std::move(error)}});
    out.erase("required");  // the success members, or "error" alone
    out["description"] = "成功：{fileName, uploaded: 1, url}；失败：{error: {message, number: 105}}";
    return out;
}

}  // namespace

// The image and file routes share oneFile and manyFiles, so a change to either description affects
// both kinds.
void bindUploadRoutes(const frame::Group& uploadGroup, UploadHandler& h) {
    uploadGroup.post("/upImg", h, &UploadHandler::upImg, oneFile());
    // The editor's hook answers in the editor's own form, not in the envelope.
    uploadGroup.post("/ckEditorUp", h, &UploadHandler::ckEditorUp,
                     frame::takesForm({frame::fileField("upload", "上传的文件"),
                                       frame::choiceField("type", {"images", "files"},
                                                          "保存方式：images 图片，files 文件")})
                         .answersOwnForm(editorReplySchema()));
    uploadGroup.post("/upImgs", h, &UploadHandler::upImgs, manyFiles());
    uploadGroup.post("/upFile", h, &UploadHandler::upFile, oneFile());
    uploadGroup.post("/upFiles", h, &UploadHandler::upFiles, manyFiles());
}

bool runsInBrowser(std::string_view fileName) {
    // The array size must match the number of entries: a spare slot would be an empty string and
    // match a name that ends in a dot.
    static constexpr std::array<std::string_view, 11> kActive = {
        "html", "htm", "xhtml", "shtml", "svg", "svgz", "xml", "xsl", "xslt", "js", "mjs"};
    const size_t dot = fileName.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "v1.2/readme", so the
    // file has no extension.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return false;
    std::string ext(fileName.substr(dot + 1));
    // Lower-casing makes "logo.SVG" match "svg". The cast to unsigned char is needed because
    // tolower is undefined for negative values, which bytes of non-ASCII names can have.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(kActive.begin(), kActive.end(), ext) != kActive.end();
}

void hookUploadedFiles(frame::Router& router) {
    // Built from the constant that LocalFileStore also uses for its folder and addresses, so the
    // pattern follows when the folder is renamed.
    router.hookBeforeServe("/" + std::string(kLocalUploadFolder) + "/*", [](frame::Request& request) {
        frame::applyCorsHeaders(request, request.reply);
        // "a.html" gets both headers below, while "a.png" gets only the cross-origin ones. The
        // first asks for a download; the second withholds script and the site's origin should the
        // file be displayed anyway.
        if (runsInBrowser(request.path)) {
            request.reply.setHeader("Content-Disposition", "attachment");
            request.reply.setHeader("Content-Security-Policy", "sandbox");
        }
    });
}

}  // namespace velmo::upload
