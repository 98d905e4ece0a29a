#pragma once
// Files compiled into the executable.

#include <string_view>

namespace velmo::frame {

/// The API description (OpenAPI 2.0 JSON text) served as /swagger/swagger.json.
std::string_view packedSwaggerJson();
/// The page that renders the API description in a browser, served as /swagger/.
std::string_view packedSwaggerPage();

}  // namespace velmo::frame
