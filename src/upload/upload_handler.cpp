/*
 * Passes the file parts of a request to the upload service and writes the result as JSON. The four
 * plain endpoints let an ApiError travel on once `prefixed` has put the common failure text in
 * front, while the editor hook catches it and writes an error object itself. A form without a file
 * is not rejected here: the service gets a null pointer or an empty list and raises the error.
 */
#include "upload/upload_handler.hpp"

#include <cctype>

#include "frame/api_error.hpp"
#include "frame/request_util.hpp"
#include "frame/response.hpp"

namespace velmo::upload {

namespace {

constexpr std::string_view kFailed = "上传失败，";

// Copies the pointer out, so the result does not depend on the temporary vector callers pass in;
// later parts of the same field are ignored.
const frame::UploadedFile* firstOf(const std::vector<const frame::UploadedFile*>& files) {
    return files.empty() ? nullptr : files.front();
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
Json listJson(const std::vector<FileInfo>& infos) {
    Json list = Json::array();
    for (const auto& info : infos) list.push_back(info.toJson());
    return list;
}

/// Runs `work`; an ApiError it throws comes back with "上传失败，" in front.
template <class Work>
decltype(auto) prefixed(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const frame::ApiError& e) {
        // The detail is carried over unchanged; exceptions of other types pass through without the
        // prefix.
        throw frame::ApiError(std::string(kFailed) + e.what(), e.detail());
    }
}

}  // namespace

void UploadHandler::upImg(frame::Request& request) const {
    FileInfo info = prefixed([&] { return uploads_.upImg(firstOf(frame::formFiles(request, "file"))); });
    frame::susJson(request, "success", Json{{"fileInfo", info.toJson()}});
}

void UploadHandler::upImgs(frame::Request& request) const {
    auto infos = prefixed([&] { return uploads_.upImgs(frame::formFiles(request, "file")); });
    frame::susJson(request, "上传成功", Json{{"fileInfos", listJson(infos)}});
}

void UploadHandler::upFile(frame::Request& request) const {
    FileInfo info = prefixed([&] { return uploads_.upFile(firstOf(frame::formFiles(request, "file"))); });
    frame::susJson(request, "上传成功", Json{{"fileInfo", info.toJson()}});
}

void UploadHandler::upFiles(frame::Request& request) const {
    auto infos = prefixed([&] { return uploads_.upFiles(frame::formFiles(request, "file")); });
    frame::susJson(request, "上传成功", Json{{"fileInfos", listJson(infos)}});
}

void UploadHandler::ckEditorUp(frame::Request& request) const {
    const frame::UploadedFile* part = firstOf(frame::formFiles(request, "upload"));
    std::string type;
    // A missing or non-string "type" leaves `type` empty, which ends in the error branch below.
    if (const Json* value = request.params().find("type"); value != nullptr && value->is_string()) {
        type = value->get<std::string>();
    }
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FileInfo info;
    try {
        if (type == "images") {
            info = uploads_.upImg(part);
        } else if (type == "files") {
            info = uploads_.upFile(part);
        } else {
            // Thrown inside the try so that the catch below answers it in the same form as a
            // service error.
            throw frame::ApiError("上传类型只能为images或files");
        }
    } catch (const frame::ApiError& e) {
        frame::writeJson(
            request, Json{{"error", Json{{"message", std::string(kFailed) + e.what()}, {"number", 105}}}});
        return;
    }
    std::string url = info.fileUrl;
    if (url.rfind("http", 0) != 0) {
        // The server speaks plain HTTP only, so a relative address is completed with that scheme.
        url = "http://" + std::string(request.header("Host")) + "/" + url;
    }
    frame::writeJson(request, Json{{"fileName", info.fileName}, {"uploaded", 1}, {"url", url}});
}

}  // namespace velmo::upload
