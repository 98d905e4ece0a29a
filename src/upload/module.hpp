#pragma once
// The uploads: the store upload.type names and the upload routes below /system/upload.

#include <cstdint>

#include "frame/router.hpp"
#include "wiring/module.hpp"

namespace velmo::upload {

class UploadService;

wiring::Module module();

/// The body limit of routes that take uploads (the upload routes, the avatar): as large as the upload
/// size parameters allow, read for every request, and never below `floor` (server.UploadMaxBodyBytes).
frame::BodyLimit uploadBodyLimit(const UploadService& uploads, uint64_t floor);

}  // namespace velmo::upload
