/*
 * Builds two API descriptions, Swagger 2.0 and OpenAPI 3.0, from the route table and a
 * hand-written base document, and serves them with a page under /swagger. installSwagger() builds
 * both once; its hook then copies the finished JSON for each request and fills in the host and
 * base path. Both builders take the same list from operationsOf(), which pairs each route with the
 * base's entry and gives it an id, then write head, parameters and replies per operation. Named
 * reply schemas gather in one shared definitions object on the way, so that object is complete
 * only after the last operation. Routes added after installSwagger() do not appear.
 */
#include "frame/swagger.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "crypto/crypto.hpp"
#include "frame/cors.hpp"
#include "frame/packed.hpp"
#include "frame/response.hpp"

namespace velmo::frame {

// Used twice: as the description of the Envelope schema in both documents, and appended to the
// info text of the OpenAPI one. The codes named here must agree with the enums in
// envelopeDefinition() and failureDefinition().
const char* const kEnvelopeNote =
    "每个接口都以 HTTP 200 回复统一响应 Envelope {code, msg, data}，失败也是如此："
    "code 0 成功，data 为该接口自己的数据；code -1 失败，msg 为原因；"
    "-401 未登录、令牌无效或登录超时，-99 令牌或会话的内部错误；失败时 data 为 null"
    "（令牌库自己的回复为空文本）。请按 code 判断结果，不要按 HTTP 状态。"
    "除验证码、登录与退出外，每个接口都要在 Authorization 头里带 \"Bearer <token>\"（/system/login "
    "返回的令牌）。";

// The values are matched to the fields by position, so their order here must follow the
// declaration. Empty values have a meaning of their own: no title keeps the base's, no host uses
// the request's Host header, and no user and password together turn the login off.
SwaggerSettings SwaggerSettings::fromConfig(const Config& config) {
    return {config.getString("swagger.Title"), config.getString("swagger.Host"),
            config.getString("swagger.BasePath"), config.getString("swagger.User"),
            config.getString("swagger.Pass")};
}

// Parse errors leave as std::runtime_error, like the check for an object, so a caller has one
// exception type to handle and need not know the JSON library.
Json loadPackedDescription() {
    std::string_view text = packedSwaggerJson();
    try {
        Json doc = Json::parse(text.begin(), text.end());
        // A text such as "[]" is valid JSON and parses, but the builders look things up by key and
        // need an object.
        if (!doc.is_object()) throw std::runtime_error("the description is not a JSON object");
        return doc;
    } catch (const Json::exception& e) {
        throw std::runtime_error(e.what());
    }
}

namespace {

// Checks HTTP Basic credentials. The login is off only when user and password are both empty; with
// just one of them set, the header is still required.
bool authorized(const Request& request, const SwaggerSettings& s) {
    if (s.user.empty() && s.pass.empty()) return true;
    std::string_view auth = request.header("Authorization");
    if (auth.size() < 6 || !iequals(auth.substr(0, 6), "Basic ")) return false;
    auto decoded = crypto::base64Decode(auth.substr(6));
    // The decoded text is compared whole: user "a" with password "b" is sent as "YTpi" and decodes
    // to "a:b". A failed decode is refused before it is dereferenced.
    return decoded && *decoded == s.user + ":" + s.pass;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "/system/auth/menuList" gives "system", "auth", "menuList". The scan starts at 1, taking the
// leading slash for granted. Empty pieces from doubled or trailing slashes are dropped, so "/"
// gives an empty list.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

/// The last `count` segments of a path joined in lower camel case ("dict", "type", "list": "dictTypeList").
std::string camelTail(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    // The count is capped at the number of parts, as the unsigned subtraction would otherwise
    // wrap: one part with a count of 2 starts at 0, not at a huge index.
    for (size_t i = parts.size() - std::min(count, parts.size()); i < parts.size(); ++i) {
        std::string part = parts[i];
        // The first piece keeps its own case; only the pieces joined after it get a capital.
        if (!out.empty() && !part.empty())
            part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
        out += part;
    }
    return out;
}

/// The tag of a path: its folder ("/system/auth/menuList" is tagged "/system/auth").
std::string tagOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // A path directly below the root, such as "/login", has its only slash at 0 and so no folder
    // name; it is tagged "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

/// One route as both descriptions show it.
struct Operation {
    // Points into the caller's route list, as `known` points into the base document; both must
    // outlive the operation.
    const RouteInfo* route = nullptr;
    std::string method;           ///< lower-case method of the description ("post" for ANY)
    std::string id;               ///< operationId
    const Json* known = nullptr;  ///< the base's operation for the same path and method
    // Leads to an empty security list on the operation, which overrides the Bearer requirement set
    // for the whole document.
    bool tokenFree = false;
    bool inQuery = false;  ///< record fields are query parameters (GET and DELETE)
};

/// Operation ids from the routes' own paths: the last path segment ("postList"; with its folder for a
/// plain word: "jobRun"), with as many segments before it as make it unique, and the method in front
/// where one path has several ("getAddRole", "postAddRole").
void assignIds(std::vector<Operation>& ops) {
    // Counts the operations on each path; above one, idOf() puts the method in front of the id.
    std::map<std::string, size_t> methodsOfPath;
    for (const auto& op : ops) ++methodsOfPath[op.route->path];
    std::vector<std::vector<std::string>> parts;
    std::vector<size_t> counts;
    for (const auto& op : ops) {
        parts.push_back(segments(op.route->path));
        // A plain verb ("list", "run") says little alone: the folder's name goes in front of it.
        const std::string& last = parts.back().empty() ? std::string() : parts.back().back();
        // A capital anywhere in the last segment marks it as compound: "postList" starts with one
        // segment, while "run" in "/job/run" starts with two and becomes "jobRun".
        const bool compound = std::any_of(last.begin(), last.end(),
                                          [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
        counts.push_back(compound ? 1 : 2);
    }
    // Computes the id from the current counts[i], so raising a count changes the next result. The
    // first letter is made lower case, then upper case again if a method goes in front: "addRole"
    // on a path with GET and POST becomes "getAddRole" and "postAddRole".
    const auto idOf = [&](size_t i) {
        std::string id = camelTail(parts[i], counts[i]);
        if (id.empty()) id = "root";
        id[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(id[0])));
        if (methodsOfPath[ops[i].route->path] > 1) {
            id[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
            id = ops[i].method + id;
        }
        return id;
    };
    // Each pass recomputes all ids and lengthens every one that is shared. "/system/user/list" and
    // "/app/user/list" both start as "userList" and become "systemUserList" and "appUserList". A
    // longer id can collide with another one, hence the repeat until a pass changes nothing.
    for (bool clash = true; clash;) {
        clash = false;
        std::map<std::string, std::vector<size_t>> byId;
        for (size_t i = 0; i < ops.size(); ++i) byId[idOf(i)].push_back(i);
        for (const auto& [id, users] : byId) {
            if (users.size() < 2) continue;
            for (size_t i : users) {
                // Counts stop at the length of the path, which is what ends the outer loop: once
                // no clashing id can grow, `clash` stays false.
                if (counts[i] < parts[i].size()) {
                    ++counts[i];
                    clash = true;
                }
            }
        }
    }
    for (size_t i = 0; i < ops.size(); ++i) ops[i].id = idOf(i);
}

// Keeps the order of the routes. The result holds pointers into `base` and `routes`, so neither
// may be a temporary that ends before the operations are used.
std::vector<Operation> operationsOf(const Json& base, const std::vector<RouteInfo>& routes,
                                    const TokenFreeTest& tokenFree) {
    const Json* basePaths = base.contains("paths") && base["paths"].is_object() ? &base["paths"] : nullptr;
    std::vector<Operation> ops;
    for (const auto& route : routes) {
        Operation op;
        op.route = &route;
        // A route for any method has to appear under one real method, as the documents have no key
        // for "any"; operationHead() marks it with x-anyMethod.
        op.method = route.method == Method::Any ? "post" : lower(methodName(route.method));
        // Both keys are tested before indexing, because operator[] on a const Json needs the key
        // to exist and does not insert it.
        if (basePaths != nullptr && basePaths->contains(route.path) &&
            (*basePaths)[route.path].contains(op.method)) {
            op.known = &(*basePaths)[route.path][op.method];
        }
        // The test itself may be empty, and then no operation counts as free of the token.
        op.tokenFree = tokenFree && tokenFree(route.path);
        op.inQuery = route.method == Method::Get || route.method == Method::Delete;
        ops.push_back(op);
    }
    assignIds(ops);
    return ops;
}

/// The base's description of a parameter of the same name, if it has one.
std::string knownDescription(const Operation& op, const std::string& name) {
    if (op.known == nullptr || !op.known->contains("parameters")) return "";
    // Only the operation's own parameter list is searched, not the fields inside a body schema.
    for (const auto& p : (*op.known)["parameters"]) {
        if (p.value("name", "") == name && p.contains("description"))
            return p["description"].get<std::string>();
    }
    return "";
}

// Picks the first text that is not empty: the base's wording, then the route's own, then the rule
// message. Both documents use it, so they describe a parameter alike.
std::string descriptionOf(const Operation& op, const ParamDoc& p) {
    std::string text = knownDescription(op, p.name);
    if (text.empty()) text = p.description;
    if (text.empty()) text = p.message;
    return text;
}

/// Turns the OpenAPI 3.0 dialect of reply schemas into the description's own: a schema named with
/// named() is listed once in `defs` and referred to by `refPrefix` + name; "nullable" becomes
/// "x-nullable" in Swagger 2.0. Definitions already in `defs` (the base's) win over generated ones.
class SchemaWriter {
  public:
    // Keeps a reference to `defs` and adds to it during write(), so the object must outlive the
    // writer and may be moved away only after the last write().
    SchemaWriter(Json& defs, std::string refPrefix, bool swagger2)
        : defs_(defs), refPrefix_(std::move(refPrefix)), swagger2_(swagger2) {}

    // Works on its own copy and calls itself for nested schemas. The nullable mark is taken off
    // first and put back at the end in the form the case needs: beside the keywords, or around a
    // reference.
    Json write(Json schema) {
        if (!schema.is_object()) return schema;
        const bool isNullable = schema.value("nullable", false);
        schema.erase("nullable");
        // A reference by name only: nothing is added to the definitions here, so the name must be
        // defined by another schema or by the base.
        if (schema.contains("x-ref")) {
            Json ref = {{"$ref", refPrefix_ + schema["x-ref"].get<std::string>()}};
            if (!isNullable) return ref;
            // Keywords beside "$ref" are ignored by both formats, so the mark goes on a wrapper
            // whose allOf holds the reference.
            return Json{{"type", "object"}, {"allOf", Json::array({ref})}, {nullableKey(), true}};
        }
        if (schema.contains("x-name")) {
            const std::string name = schema["x-name"].get<std::string>();
            // Must go before the recursive call below: with the name still there, that call would
            // find the placeholder and store a reference to itself as the definition. The nullable
            // mark is gone by now too, so the shared definition never allows null by itself and
            // each use decides.
            schema.erase("x-name");
            if (!defs_.contains(name)) {
                defs_[name] = Json::object();  // placed first, so that a recursive record stops here
                // The right side of an assignment is evaluated first since C++17, so definitions
                // added by the nested calls are in place before defs_[name] is looked up again.
                defs_[name] = write(schema);
            }
            Json ref = {{"$ref", refPrefix_ + name}};
            if (!isNullable) return ref;
            // Swagger 2.0 tools honour x-nullable only beside the schema's own keywords, not around a
            // reference, so a record that may be null is written out in place there.
            if (swagger2_) {
                // Marking a copy keeps the shared definition free of the mark for the uses that
                // may not be null.
                Json copy = defs_[name];
                copy[nullableKey()] = true;
                return copy;
            }
            return Json{{"type", "object"}, {"allOf", Json::array({ref})}, {nullableKey(), true}};
        }
        // "additionalProperties" may also be a plain true or false, which is left as it is.
        for (const char* key : {"items", "additionalProperties"}) {
            if (schema.contains(key) && schema[key].is_object()) schema[key] = write(std::move(schema[key]));
        }
        if (schema.contains("properties")) {
            // Only the values pass through write(), not the map itself, so a record field that
            // happens to be called "nullable" or "x-name" is not taken for a keyword.
            for (auto& [key, value] : schema["properties"].items()) value = write(std::move(value));
        }
        for (const char* key : {"allOf", "oneOf", "anyOf"}) {
            if (!schema.contains(key)) continue;
            for (auto& part : schema[key]) part = write(std::move(part));
        }
        // Reached only by schemas without a name or reference; those returned above with the mark
        // already placed.
        if (isNullable) schema[nullableKey()] = true;
        return schema;
    }

  private:
    const char* nullableKey() const { return swagger2_ ? "x-nullable" : "nullable"; }

    Json& defs_;
    std::string refPrefix_;
    bool swagger2_;
};

/// The schema keywords of one parameter: type, rule keywords, messages and example.
Json paramSchema(const ParamDoc& p) {
    Json out = Json::object();
    // Parameters are 64-bit on the server; reply schemas leave the format out, which validators of
    // replies do not all know.
    const auto scalar = [](const std::string& type) {
        Json s = detail::scalarSchema(type);
        if (type == "integer") s["format"] = "int64";
        return s;
    };
    if (p.type == "array") {
        out["type"] = "array";
        out["items"] = scalar(p.itemType);
    } else if (p.type == "object") {
        out["type"] = "object";
    } else {
        out = scalar(p.type);
    }
    // Copied after the type, so a rule keyword of the same name replaces what scalar() set, its
    // "format" for instance.
    for (const auto& [key, value] : p.keywords.items()) out[key] = value;
    if (!p.messages.empty()) out["x-message"] = p.messages;
    return out;
}

// "data" has no type here, which lets each operation narrow it through allOf. The enum must hold
// the 0 of successEnvelope() and the codes of failureDefinition(): a code missing here would make
// a success reply impossible to match.
Json envelopeDefinition() {
    Json env = objectSchema({{"code", Json{{"type", "integer"},
                                           {"enum", Json::array({0, -1, -401, -99})},
                                           {"description",
                                            "0 成功；-1 失败；-401 未登录、令牌无效或登录超时；-99 "
                                            "令牌或会话的内部错误"}}},
                             {"msg", Json{{"type", "string"}, {"description", "提示信息，失败时为原因"}}},
                             {"data", Json{{"description", "成功时为该接口的数据，失败时为 null"}}}});
    env["description"] = kEnvelopeNote;
    return env;
}

// Used by the OpenAPI document only and written in its dialect directly, without SchemaWriter,
// hence the plain "nullable".
Json failureDefinition() {
    // Allows exactly two values, null and the empty string.
    Json data = Json{{"type", "string"}, {"maxLength", 0}, {"nullable", true}};
    data["description"] = "null（令牌库自己的回复为空文本）";
    Json out = objectSchema({{"code", Json{{"type", "integer"}, {"enum", Json::array({-1, -401, -99})}}},
                             {"msg", textSchema()},
                             {"data", data}});
    out["description"] = "失败的回复：HTTP 200，code 不为 0";
    return out;
}

/// The success envelope of an operation whose data is `data`: the envelope with code 0 and that data.
Json successEnvelope(Json data) {
    // allOf demands both parts at once, so the envelope's four codes shrink to 0. The reference is
    // spelled for OpenAPI; SchemaWriter leaves a finished "$ref" alone and still converts names
    // inside `data`.
    Json own = objectSchema(
        {{"code", Json{{"type", "integer"}, {"enum", Json::array({0})}}}, {"data", std::move(data)}});
    return Json{{"allOf", Json::array({Json{{"$ref", "#/components/schemas/Envelope"}}, std::move(own)})}};
}

/// Tags of the base first, then every other tag the operations use, in order.
Json tagList(const Json& base, const Json& paths) {
    Json tags = base.contains("tags") && base["tags"].is_array() ? base["tags"] : Json::array();
    std::vector<std::string> seen;
    for (const auto& t : tags) seen.push_back(t.value("name", ""));
    for (const auto& [path, item] : paths.items()) {
        for (const auto& [method, op] : item.items()) {
            // operationHead() sets "tags" on every operation, so the key can be read without a
            // test.
            for (const auto& tag : op["tags"]) {
                const std::string name = tag.get<std::string>();
                if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
                seen.push_back(name);
                tags.push_back(Json{{"name", name}, {"description", "路径 " + name + " 下的接口"}});
            }
        }
    }
    return tags;
}

/// What both forms of an operation share: tags, summary, description, id, extensions, security.
Json operationHead(const Operation& op) {
    // Texts written by hand in the base win over generated ones; the operation id is the exception
    // and always comes from assignIds().
    const Json* known = op.known;
    Json out = Json::object();
    out["tags"] =
        known != nullptr && known->contains("tags") ? (*known)["tags"] : Json::array({tagOf(op.route->path)});
    out["summary"] =
        known != nullptr && known->contains("summary") ? (*known)["summary"] : Json(op.route->path);
    if (known != nullptr && known->contains("description")) out["description"] = (*known)["description"];
    out["operationId"] = op.id;
    if (op.route->method == Method::Any) out["x-anyMethod"] = true;
    // A handler that reads its parameters itself has none to show.
    if (!op.route->doc.known) out["x-parametersUndescribed"] = true;
    // An empty list means no login. Leaving the key out would make the operation inherit the
    // document's Bearer requirement.
    if (op.tokenFree) out["security"] = Json::array();
    return out;
}

const char* kReplyText = "HTTP 200：统一响应，按 code 判断成败（见 Envelope）";

// ---- Swagger 2.0 ----

Json swaggerParameters(const Operation& op) {
    const RouteDoc& doc = op.route->doc;
    Json params = Json::array();
    // Fields become separate parameters here. A form takes precedence over the query, so a GET
    // route with a form is described as formData. For other routes the fields are gathered below
    // into the single body parameter that Swagger 2.0 permits.
    if (op.inQuery || doc.form) {
        for (const auto& p : doc.params) {
            Json param = Json::object();
            param["name"] = p.name;
            param["in"] = doc.form ? "formData" : "query";
            param["required"] = p.required;
            const std::string text = descriptionOf(op, p);
            if (!text.empty()) param["description"] = text;
            if (p.type == "file") {
                param["type"] = "file";
            } else {
                const Json schema = paramSchema(p);
                // Swagger 2.0 wants type and rule keywords directly on such a parameter, not under
                // a "schema" key.
                for (const auto& [key, value] : schema.items()) param[key] = value;
                // "multi" repeats the name for each value, as in ids=1&ids=2; the default would be
                // one comma-separated value.
                if (p.type == "array") param["collectionFormat"] = "multi";
            }
            // The format has no "example" for parameters outside the body, so an extension key
            // carries it.
            if (!p.example.is_null()) param["x-example"] = p.example;
            params.push_back(std::move(param));
        }
        return params;
    }
    if (doc.params.empty()) return params;
    Json schema = Json::object();
    schema["type"] = "object";
    Json required = Json::array();
    Json properties = Json::object();
    Json example = Json::object();
    for (const auto& p : doc.params) {
        if (p.required) required.push_back(p.name);
        Json property = paramSchema(p);
        const std::string text = descriptionOf(op, p);
        if (!text.empty()) property["description"] = text;
        if (!p.rules.empty()) property["x-rules"] = p.rules;
        if (!p.example.is_null()) example[p.name] = p.example;
        properties[p.name] = std::move(property);
    }
    // Left out when empty, since the schema rules of Swagger 2.0 do not allow an empty "required"
    // list.
    if (!required.empty()) schema["required"] = std::move(required);
    schema["properties"] = std::move(properties);
    if (!example.empty()) schema["example"] = std::move(example);
    Json body = Json::object();
    body["name"] = "body";
    body["in"] = "body";
    // The body is required as soon as one field is. Read before the next line moves the schema
    // away.
    body["required"] = !schema.value("required", Json::array()).empty();
    body["schema"] = std::move(schema);
    params.push_back(std::move(body));
    return params;
}

Json swaggerResponses(const Operation& op, SchemaWriter& writer) {
    const RouteDoc& doc = op.route->doc;
    Json schema;
    if (doc.ownReply) {
        schema = writer.write(doc.reply);
    } else if (doc.reply.is_null()) {
        schema = Json{{"$ref", "#/definitions/Envelope"}};
    } else {
        // Swagger 2.0 has no oneOf, so one schema has to cover failures too, whose data is null;
        // the data is therefore made nullable before it is written.
        Json data = writer.write(nullable(doc.reply));
        schema = Json{{"allOf", Json::array({Json{{"$ref", "#/definitions/Envelope"}},
                                             Json{{"type", "object"}, {"properties", {{"data", data}}}}})}};
    }
    // 200 is the only status listed, as failures of the envelope are told apart by its code.
    return Json{{"200",
                 {{"description", doc.ownReply ? "HTTP 200：该接口自己的回复格式" : kReplyText},
                  {"schema", std::move(schema)}}}};
}

// ---- OpenAPI 3.0 ----

Json openApiParameters(const Operation& op) {
    Json params = Json::array();
    const RouteDoc& doc = op.route->doc;
    // Body and form fields belong to openApiBody(); the empty list makes the caller omit
    // "parameters".
    if (!op.inQuery || doc.form) return params;
    for (const auto& p : doc.params) {
        Json param = Json::object();
        param["name"] = p.name;
        param["in"] = "query";
        param["required"] = p.required;
        const std::string text = descriptionOf(op, p);
        if (!text.empty()) param["description"] = text;
        Json schema = paramSchema(p);
        if (!p.rules.empty()) schema["x-rules"] = p.rules;
        param["schema"] = std::move(schema);
        if (p.type == "array") {
            // Form style with explode repeats the name for each value, the counterpart of "multi"
            // in Swagger 2.0.
            param["style"] = "form";
            param["explode"] = true;
        }
        if (!p.example.is_null()) param["example"] = p.example;
        params.push_back(std::move(param));
    }
    return params;
}

Json openApiBody(const Operation& op) {
    const RouteDoc& doc = op.route->doc;
    Json schema = Json{{"type", "object"}};
    Json required = Json::array();
    Json properties = Json::object();
    Json example = Json::object();
    for (const auto& p : doc.params) {
        if (p.required) required.push_back(p.name);
        // OpenAPI 3.0 has no "file" type; an upload is a string of binary format inside the
        // multipart schema.
        Json property = p.type == "file" ? Json{{"type", "string"}, {"format", "binary"}} : paramSchema(p);
        const std::string text = descriptionOf(op, p);
        if (!text.empty()) property["description"] = text;
        if (!p.rules.empty()) property["x-rules"] = p.rules;
        if (!p.example.is_null()) example[p.name] = p.example;
        properties[p.name] = std::move(property);
    }
    // Copied rather than moved, because the list is read again below to decide whether the body is
    // required.
    if (!required.empty()) schema["required"] = required;
    schema["properties"] = std::move(properties);
    Json media = Json{{"schema", std::move(schema)}};
    if (!example.empty() && !doc.form) media["example"] = std::move(example);
    return Json{{"required", !required.empty()},
                {"content", {{doc.form ? "multipart/form-data" : "application/json", std::move(media)}}}};
}

Json openApiResponses(const Operation& op, SchemaWriter& writer) {
    const RouteDoc& doc = op.route->doc;
    Json schema;
    if (doc.ownReply) {
        schema = writer.write(doc.reply);
    } else if (doc.reply.is_null()) {
        schema = Json{{"$ref", "#/components/schemas/Envelope"}};
    } else {
        // oneOf needs exactly one branch to match. The codes ensure that: success allows only 0,
        // and Failure only the others.
        schema = Json{{"oneOf", Json::array({writer.write(successEnvelope(doc.reply)),
                                             Json{{"$ref", "#/components/schemas/Failure"}}})}};
    }
    return Json{{"200",
                 {{"description", doc.ownReply ? "HTTP 200：该接口自己的回复格式" : kReplyText},
                  {"content", {{"application/json", {{"schema", std::move(schema)}}}}}}}};
}

}  // namespace

Json describeRoutes(const Json& base, const std::vector<RouteInfo>& routes, const TokenFreeTest& tokenFree) {
    // Starts from the whole base, so top-level keys not set below carry over. Its paths are
    // replaced: an entry without a matching route disappears.
    Json out = base;
    Json defs = base.contains("definitions") && base["definitions"].is_object() ? base["definitions"]
                                                                                : Json::object();
    // Set after the base's definitions are copied, so it replaces an Envelope of theirs, while
    // their other names stay and win over generated ones.
    defs["Envelope"] = envelopeDefinition();
    SchemaWriter writer(defs, "#/definitions/", true);
    Json paths = Json::object();
    for (const auto& op : operationsOf(base, routes, tokenFree)) {
        Json item = operationHead(op);
        if (op.route->doc.form) item["consumes"] = Json::array({"multipart/form-data"});
        item["parameters"] = swaggerParameters(op);
        item["responses"] = swaggerResponses(op, writer);
        paths[op.route->path][op.method] = std::move(item);
    }
    // Has to read `paths` before the next line moves it.
    out["tags"] = tagList(base, paths);
    out["paths"] = std::move(paths);
    out["definitions"] = std::move(defs);
    // Swagger 2.0 knows no bearer scheme, so the token is described as an API key in the
    // Authorization header.
    out["securityDefinitions"] = {{"Bearer",
                                   {{"type", "apiKey"},
                                    {"name", "Authorization"},
                                    {"in", "header"},
                                    {"description", "\"Bearer <token>\" with the token of /system/login"}}}};
    out["security"] = Json::array({Json{{"Bearer", Json::array()}}});
    return out;
}

Json describeRoutesOpenApi(const Json& base, const std::vector<RouteInfo>& routes,
                           const TokenFreeTest& tokenFree) {
    // Starts empty, unlike describeRoutes(), because top-level keys of Swagger 2.0 such as
    // "definitions" have no place in OpenAPI 3.0. Info, tags and definitions are taken over one by
    // one.
    Json out = Json::object();
    out["openapi"] = "3.0.3";
    out["info"] = base.value("info", Json::object());
    const std::string head = out["info"].value("description", "");
    out["info"]["description"] = head.empty() ? std::string(kEnvelopeNote) : head + "\n\n" + kEnvelopeNote;
    // Holds for direct callers of this function; the hook in installSwagger() replaces the list
    // for each request.
    out["servers"] = Json::array({Json{{"url", "/"}}});
    Json schemas = Json::object();
    // The base's definitions carry over, except the envelope's old name, which would shadow the fetch
    // API's Response type in generated clients.
    if (base.contains("definitions") && base["definitions"].is_object()) {
        for (const auto& [name, schema] : base["definitions"].items()) {
            if (name != "Response") schemas[name] = schema;
        }
    }
    schemas["Envelope"] = envelopeDefinition();
    schemas["Failure"] = failureDefinition();
    SchemaWriter writer(schemas, "#/components/schemas/", false);
    Json paths = Json::object();
    for (const auto& op : operationsOf(base, routes, tokenFree)) {
        Json item = operationHead(op);
        Json params = openApiParameters(op);
        if (!params.empty()) item["parameters"] = std::move(params);
        // A form is sent as a body even on GET and DELETE. Without parameters there is no body
        // entry at all.
        if ((!op.inQuery || op.route->doc.form) && !op.route->doc.params.empty())
            item["requestBody"] = openApiBody(op);
        item["responses"] = openApiResponses(op, writer);
        paths[op.route->path][op.method] = std::move(item);
    }
    out["tags"] = tagList(base, paths);
    out["paths"] = std::move(paths);
    out["components"] = {
        {"schemas", std::move(schemas)},
        {"securitySchemes",
         {{"Bearer",
           {{"type", "http"},
            {"scheme", "bearer"},
            {"description", "the token of /system/login, sent as \"Authorization: Bearer <token>\""}}}}}};
    out["security"] = Json::array({Json{{"Bearer", Json::array()}}});
    return out;
}

void installSwagger(Router& router, Json description, SwaggerSettings settings,
                    const TokenFreeTest& tokenFree) {
    // Set before the builders run, so that both documents carry the title.
    if (!settings.title.empty()) description["info"]["title"] = settings.title;
    const auto routes = router.routes();
    // Shared and const: the hook outlives this function and keeps the documents through its
    // captured pointers, and requests only read them. `tokenFree` is used during the build alone
    // and is not captured.
    auto swagger2 = std::make_shared<const Json>(describeRoutes(description, routes, tokenFree));
    auto openApi = std::make_shared<const Json>(describeRoutesOpenApi(description, routes, tokenFree));
    auto conf = std::make_shared<const SwaggerSettings>(std::move(settings));
    router.hookBeforeServe("/swagger/*", [swagger2, openApi, conf](Request& request) {
        if (request.method != "GET") return;
        // Browser tools on another origin read the descriptions like any other reply.
        applyCorsHeaders(request, request.reply);
        // Checked after the CORS headers are applied, so a refusal carries them too. The login
        // covers the page as well as both descriptions.
        if (!authorized(request, *conf)) {
            writeText(request.reply, 401, "Unauthorized");
            request.reply.setHeader("WWW-Authenticate", "Basic realm=\"API\"");
            return;
        }
        // What follows "/swagger" selects the reply: "/swagger/openapi.json" leaves
        // "/openapi.json", and "/swagger" itself leaves an empty text.
        std::string_view rest = std::string_view(request.path).substr(std::string_view("/swagger").size());
        const std::string basePath = conf->basePath.empty() ? "/" : conf->basePath;
        if (rest == "/swagger.json") {
            // A copy for this request, as the host may come from its own Host header. A host or
            // base path already in the base document wins over the settings.
            Json out = *swagger2;
            if (!out.contains("host")) {
                out["host"] = conf->host.empty() ? std::string(request.header("Host")) : conf->host;
            }
            if (!out.contains("basePath")) out["basePath"] = basePath;
            writeJson(request, out);
        } else if (rest == "/openapi.json") {
            Json out = *openApi;
            // Relative to where the description is read from, unless the settings name a host.
            out["servers"] = Json::array();
            if (conf->host.empty()) {
                out["servers"].push_back(Json{{"url", basePath}});
            } else {
                // The settings name no scheme, so both are offered, http first. Host and base path
                // are joined as they stand, so the base path must begin with a slash.
                for (const char* scheme : {"http", "https"}) {
                    out["servers"].push_back(
                        Json{{"url", std::string(scheme) + "://" + conf->host + basePath}});
                }
            }
            writeJson(request, out);
        } else if (rest.empty()) {
            // Relative links of the page resolve against the folder.
            writeText(request.reply, 301, "");
            request.reply.setHeader("Location", "/swagger/");
        } else if (rest == "/" || rest == "/index.html") {
            writeText(request.reply, 200, packedSwaggerPage());
            request.reply.contentType = "text/html; charset=utf-8";
        } else {
            writeText(request.reply, 404, "Not Found");
        }
    });
}

}  // namespace velmo::frame
