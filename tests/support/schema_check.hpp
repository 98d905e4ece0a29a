#pragma once
// Checks a JSON value against a schema of an OpenAPI 3.0 description: the keywords the server's own
// description uses (type with nullable, properties, required, items, additionalProperties, enum,
// allOf, oneOf, $ref into the document, length, range, pattern and size bounds).

#include <string>
#include <vector>

#include "frame/json.hpp"

namespace velmo::test {

/// Every place where `value` breaks `schema`, as "path: what" texts; empty when it matches. `$ref`s
/// are resolved in `document`.
std::vector<std::string> schemaViolations(const Json& value, const Json& schema, const Json& document);

}  // namespace velmo::test
