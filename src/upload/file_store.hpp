#pragma once
// Where uploads are kept: a folder below the server's static root, or a bucket of the object-storage
// service. A store receives the relative object path "<YYYY-MM-DD>/<stored name>" and answers the
// address the stored file can be fetched from.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmo::frame {
class Config;
}

namespace velmo::upload {

/// One place uploads are written to. Implementations are thread-safe.
class FileStore {
  public:
    virtual ~FileStore() = default;
    /// Writes `data` under `objectPath` and returns its fetch address; throws ApiError with a text for
    /// the user when the write fails.
    virtual std::string put(const std::string& objectPath, std::string_view data) const = 0;
    /// Removes what put() wrote under `objectPath`, to undo part of a list that failed. Never throws;
    /// a failure is logged.
    virtual void discard(const std::string& objectPath) const noexcept = 0;
};

/// The folder below the server root that local uploads are written to and served from.
inline constexpr std::string_view kLocalUploadFolder = "pub_upload";

/// The local folder `<serverRoot>/pub_upload/`; addresses are relative: "pub_upload/<objectPath>".
class LocalFileStore final : public FileStore {
  public:
    /// Writes below `serverRoot`/pub_upload.
    explicit LocalFileStore(std::filesystem::path serverRoot);
    std::string put(const std::string& objectPath, std::string_view data) const override;
    void discard(const std::string& objectPath) const noexcept override;
    /// The folder files are written below.
    const std::filesystem::path& uploadPath() const { return uploadPath_; }

  private:
    /// The file of `objectPath`; throws ApiError when it would lie outside the upload folder.
    std::filesystem::path fileOf(const std::string& objectPath) const;
    std::filesystem::path uploadPath_;
};

/// The settings of the object-storage store (upload.tencentCOS.*).
struct CosSettings {
    std::string upPath;     ///< prefix of every object key
    std::string rawUrl;     ///< the bucket's address; also the prefix of every fetch address
    std::string secretId;   ///< access key identifier
    std::string secretKey;  ///< secret key of the signature
};

/// A bucket of the object-storage service, written with signed put-object requests. The object key is
/// upPath + objectPath and the fetch address rawUrl + key.
class CosFileStore final : public FileStore {
  public:
    explicit CosFileStore(CosSettings settings) : settings_(std::move(settings)) {}
    std::string put(const std::string& objectPath, std::string_view data) const override;
    void discard(const std::string& objectPath) const noexcept override;

  private:
    CosSettings settings_;
};

/// The store upload.type names: "local" below server.ServerRoot, "tencentCOS" with the
/// upload.tencentCOS keys; nullptr for anything else.
std::unique_ptr<FileStore> makeFileStore(const frame::Config& config);

}  // namespace velmo::upload
