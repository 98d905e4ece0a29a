#pragma once
// A fast PNG writer for the captcha images: 8-bit RGB, each row filtered with "Sub" (the flat
// background becomes runs of zeros) and deflated with run-length matching only, on a compressor kept per
// thread. libgd's writer picks its filters per row and deflates with full matching, which costs several
// times the drawing itself.

#include <optional>
#include <string>

struct gdImageStruct;

namespace velmo::auth {

/// The PNG file of a true-colour gd image; nullopt when the compressor fails.
std::optional<std::string> encodeCaptchaPng(const gdImageStruct& image);

}  // namespace velmo::auth
