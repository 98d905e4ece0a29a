#pragma once
// Routes of the upload endpoints.

#include "frame/router.hpp"

namespace velmo::upload {

class UploadHandler;

/// <uploadGroup>/{upImg,ckEditorUp,upImgs,upFile,upFiles}, all POST. The group should carry the upload
/// body limit (Group::withBodyLimit).
void bindUploadRoutes(const frame::Group& uploadGroup, UploadHandler& handler);

/// The headers of the uploaded files that the router serves from the local upload folder: the
/// cross-origin headers (files pass no middleware), and for a type a browser would run (a page, an SVG
/// image, a script) a download in a sandbox, so a file one user uploaded never runs script in another
/// user's session on this origin, whatever types the upload settings allow.
void hookUploadedFiles(frame::Router& router);

/// Whether a browser would run a file of this name as a document or script when shown inline.
bool runsInBrowser(std::string_view fileName);

}  // namespace velmo::upload
