#pragma once
// Handlers of the upload endpoints (upload): one image, several images, one file, several files, and the
// rich-text editor's upload hook, which answers in the editor's own form instead of the envelope.

#include <string_view>
#include <vector>

#include "frame/request.hpp"
#include "upload/upload_service.hpp"

namespace velmo::upload {

/// The upload endpoints. Every failure answers "上传失败，" followed by the service's message.
class UploadHandler {
  public:
    /// Stores through `uploads`, which must outlive the handler.
    explicit UploadHandler(UploadService& uploads) : uploads_(uploads) {}

    /// POST upImg: the first file of "file"; msg "success", data {"fileInfo"}.
    void upImg(frame::Request& request) const;
    /// POST upImgs: all files of "file"; msg "上传成功", data {"fileInfos"}.
    void upImgs(frame::Request& request) const;
    /// POST upFile: the first file of "file"; msg "上传成功", data {"fileInfo"}.
    void upFile(frame::Request& request) const;
    /// POST upFiles: all files of "file"; msg "上传成功", data {"fileInfos"}.
    void upFiles(frame::Request& request) const;
    /// POST ckEditorUp: the first file of "upload" as an image (type "images") or a file (type "files");
    /// answers {"fileName", "uploaded": 1, "url"} or {"error": {"message", "number": 105}}.
    void ckEditorUp(frame::Request& request) const;

  private:
    UploadService& uploads_;
};

}  // namespace velmo::upload
