#pragma once
// Routes of the upload endpoints.

#include "frame/router.hpp"

namespace velmo::upload {

class UploadHandler;

/// <uploadGroup>/{upImg,ckEditorUp,upImgs,upFile,upFiles}, all POST. The group should carry the upload
/// body limit (Group::withBodyLimit).
void bindUploadRoutes(const frame::Group& uploadGroup, UploadHandler& handler);

}  // namespace velmo::upload
