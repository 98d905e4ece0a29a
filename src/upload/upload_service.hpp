#pragma once
// The shared upload object (`Upload`): checks uploaded parts against the upload parameters, names them
// and hands them to the store chosen at start. Callers never know which store served them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/request.hpp"
#include "upload/file_info.hpp"
#include "upload/file_store.hpp"

namespace velmo::settings {
class ConfigService;
}

namespace velmo::upload {

/// Which parameters a part is checked against.
enum class UploadKind { Image, File };

/// Parameter keys of the limits.
inline constexpr std::string_view kImageTypeKey = "sys.uploadFile.imageType";
inline constexpr std::string_view kImageSizeKey = "sys.uploadFile.imageSize";
inline constexpr std::string_view kFileTypeKey = "sys.uploadFile.fileType";
inline constexpr std::string_view kFileSizeKey = "sys.uploadFile.fileSize";

/// The upload service. Every error is an ApiError whose message is meant for the user (the endpoints put
/// "上传失败，" in front of it). Thread-safe; holds only what start-up gave it.
class UploadService {
  public:
    /// Reads the limits through `configs` (which must outlive the service) and writes to `store`;
    /// without a store every upload fails.
    UploadService(settings::ConfigService& configs, std::unique_ptr<FileStore> store);
    ~UploadService();

    /// One image; "未上传任何文件" without a part.
    FileInfo upImg(const frame::UploadedFile* part) const { return upByType(part, UploadKind::Image); }
    /// Several images, in order; see upBatchByType.
    std::vector<FileInfo> upImgs(const std::vector<const frame::UploadedFile*>& parts) const {
        return upBatchByType(parts, UploadKind::Image);
    }
    /// One file.
    FileInfo upFile(const frame::UploadedFile* part) const { return upByType(part, UploadKind::File); }
    /// Several files.
    std::vector<FileInfo> upFiles(const std::vector<const frame::UploadedFile*>& parts) const {
        return upBatchByType(parts, UploadKind::File);
    }

    /// The largest request body an upload may need: the larger of the image and the file size limit,
    /// plus kFormOverhead for the form around the file, and never below `floor`. A size parameter that is
    /// missing or unreadable is left out (the upload itself then answers why). May wait for the
    /// parameters (frame::mayBlock).
    uint64_t bodyLimit(uint64_t floor) const;
    /// Room for the multipart headers, boundaries and other fields of an upload form.
    static constexpr uint64_t kFormOverhead = 64 << 10;

    /// Checks and stores one part.
    FileInfo upByType(const frame::UploadedFile* part, UploadKind kind) const;
    /// Checks every part first (nothing is stored when one fails), then stores them in order; when a
    /// store fails, the parts stored before it are removed again and the error is returned.
    std::vector<FileInfo> upBatchByType(const std::vector<const frame::UploadedFile*>& parts,
                                        UploadKind kind) const;

  private:
    struct Limits {
        std::string types;
        std::string size;
    };
    /// The value of the parameter `key`; "上传文件类型未设置，请在后台配置" when no row has it.
    std::string getUpConfig(std::string_view key) const;
    /// The type check, then the size lookup and check, with their messages.
    void check(const frame::UploadedFile& part, const std::string& types, const std::string& size) const;
    /// Stores one checked part under a fresh name in today's folder.
    FileInfo store(const frame::UploadedFile& part, std::string& objectPath) const;

    settings::ConfigService& configs_;
    std::unique_ptr<FileStore> store_;
};

}  // namespace velmo::upload
