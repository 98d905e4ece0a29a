/*
 * Attaches five POST endpoints to the group the caller passes in, all served by member functions
 * of the one handler given beside it.
 */
#include "upload/routes.hpp"

#include "upload/upload_handler.hpp"

namespace velmo::upload {

void bindUploadRoutes(const frame::Group& uploadGroup, UploadHandler& h) {
    uploadGroup.post("/upImg", h, &UploadHandler::upImg);
    uploadGroup.post("/ckEditorUp", h, &UploadHandler::ckEditorUp);
    uploadGroup.post("/upImgs", h, &UploadHandler::upImgs);
    uploadGroup.post("/upFile", h, &UploadHandler::upFile);
    uploadGroup.post("/upFiles", h, &UploadHandler::upFiles);
}

}  // namespace velmo::upload
