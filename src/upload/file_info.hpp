#pragma once
// FileInfo: the description of one stored upload, as callers and replies see it.

#include <cstdint>
#include <string>

#include "frame/json.hpp"
#include "frame/route_doc.hpp"

namespace velmo::upload {

/// One stored file.
struct FileInfo {
    std::string fileName;  ///< the name the client gave the part, unchanged
    int64_t fileSize = 0;  ///< size of the part in bytes
    std::string fileUrl;   ///< where the stored file can be fetched
    std::string fileType;  ///< the part's own Content-Type as the client sent it

    /// {"fileName", "fileSize", "fileUrl", "fileType"}.
    Json toJson() const {
        return Json{
            {"fileName", fileName}, {"fileSize", fileSize}, {"fileUrl", fileUrl}, {"fileType", fileType}};
    }
    /// The schema of toJson's form, for the API description.
    static Json schema() {
        return frame::named("FileInfo", frame::objectSchema({{"fileName", frame::textSchema()},
                                                             {"fileSize", frame::integerSchema()},
                                                             {"fileUrl", frame::textSchema()},
                                                             {"fileType", frame::textSchema()}}));
    }
};

}  // namespace velmo::upload
