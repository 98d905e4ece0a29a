/*
 * Checks uploaded parts against the configured types and sizes, then writes them to the store
 * under generated names. A single part is checked and stored in one go; a batch has all its parts
 * checked before the first write and takes its finished writes back if a later one fails. The same
 * size parameters also yield the limit for a whole request body.
 */
#include "upload/upload_service.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "frame/api_error.hpp"
#include "frame/time_util.hpp"
#include "settings/config_service.hpp"
#include "upload/upload_rules.hpp"

namespace velmo::upload {

namespace {

constexpr std::string_view kNoFile = "未上传任何文件";

std::string_view typeKey(UploadKind kind) { return kind == UploadKind::Image ? kImageTypeKey : kFileTypeKey; }
std::string_view sizeKey(UploadKind kind) { return kind == UploadKind::Image ? kImageSizeKey : kFileSizeKey; }

void checkType(const frame::UploadedFile& part, const std::string& types) {
    if (!checkFileType(part.fileName, types)) {
        throw frame::ApiError("上传文件类型错误，只能包含后缀为：" + types + "的文件。");
    }
}

// Measures the bytes actually held in the part. A malformed size value throws from checkSize with
// its own message.
void checkPartSize(const frame::UploadedFile& part, const std::string& size) {
    if (!checkSize(size, part.data.size())) throw frame::ApiError("上传文件超过最大尺寸：" + size);
}

}  // namespace

// `store` may be null; that is noticed only when a part is about to be stored.
UploadService::UploadService(settings::ConfigService& configs, std::unique_ptr<FileStore> store)
    : configs_(configs), store_(std::move(store)) {}

UploadService::~UploadService() = default;

std::string UploadService::getUpConfig(std::string_view key) const {
    auto config = configs_.getConfigByKey(key);
    if (!config) throw frame::ApiError("上传文件类型未设置，请在后台配置");
    return config->configValue;
}

uint64_t UploadService::bodyLimit(uint64_t floor) const {
    // Stays 0 when neither size can be read, so the result is then the larger of `floor` and
    // kFormOverhead.
    uint64_t largest = 0;
    for (std::string_view key : {kImageSizeKey, kFileSizeKey}) {
        try {
            largest = std::max(largest, sizeLimitOf(getUpConfig(key)));
        } catch (const frame::ApiError&) {
            // Left out: an upload checked against this parameter fails with its own message anyway.
        }
    }
    // Limits of 30M and 10M give 31457280 + 65536 = 31522816; a limit near the 64-bit maximum
    // stops there, as a wrapped sum would be tiny.
    const uint64_t withForm = largest > UINT64_MAX - kFormOverhead ? UINT64_MAX : largest + kFormOverhead;
    return std::max(floor, withForm);
}

// Hands the path back through `objectPath` because a batch needs it for discard, while fileUrl
// holds what put returned.
FileInfo UploadService::store(const frame::UploadedFile& part, std::string& objectPath) const {
    if (!store_) throw frame::ApiError("未配置上传存储");
    const auto now = std::chrono::system_clock::now();
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    objectPath = frame::timeStampToDate(seconds) + "/" + storedName(part.fileName);
    FileInfo info;
    info.fileName = part.fileName;
    info.fileSize = static_cast<int64_t>(part.data.size());
    info.fileType = part.contentType;
    info.fileUrl = store_->put(objectPath, part.data);
    return info;
}

FileInfo UploadService::upByType(const frame::UploadedFile* part, UploadKind kind) const {
    if (part == nullptr) throw frame::ApiError(std::string(kNoFile));
    const std::string types = getUpConfig(typeKey(kind));
    checkType(*part, types);
    // Read only after the type check has passed, so a wrong type is reported even when the size
    // parameter is missing.
    const std::string size = getUpConfig(sizeKey(kind));
    checkPartSize(*part, size);
    std::string objectPath;
    return store(*part, objectPath);
}

std::vector<FileInfo> UploadService::upBatchByType(const std::vector<const frame::UploadedFile*>& parts,
                                                   UploadKind kind) const {
    if (parts.empty()) throw frame::ApiError(std::string(kNoFile));
    // Both values are read once, so all parts of a batch are judged by the same limits. The
    // pointers in `parts` must not be null, as they are dereferenced unchecked.
    const std::string types = getUpConfig(typeKey(kind));
    const std::string size = getUpConfig(sizeKey(kind));
    for (const auto* part : parts) {
        checkType(*part, types);
        checkPartSize(*part, size);
    }
    std::vector<FileInfo> infos;
    std::vector<std::string> stored;
    try {
        for (const auto* part : parts) {
            std::string objectPath;
            infos.push_back(store(*part, objectPath));
            // Recorded only after the write succeeded, so the failing part is not among those
            // discarded. Without a store the first call throws while `stored` is still empty, and
            // the cleanup never touches the null `store_`.
            stored.push_back(std::move(objectPath));
        }
    } catch (...) {
        // A list is stored whole or not at all: what went in before the failing part comes out again.
        for (const auto& objectPath : stored) store_->discard(objectPath);
        // Rethrows the original exception with its type, so an ApiError still reaches the caller
        // as one.
        throw;
    }
    return infos;
}

}  // namespace velmo::upload
