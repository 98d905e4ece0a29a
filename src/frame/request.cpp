#include "frame/request.hpp"

#include <strings.h>

#include <algorithm>
#include <unordered_set>

#include "frame/api_error.hpp"

namespace velmo::frame {

namespace {

constexpr const char* kBadBody = "请求参数格式错误";

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Content-Type may carry a charset or boundary after the media type and be in any letter case,
// hence a substring search.
bool icontains(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (iequals(haystack.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

/// Stores one form field, turning "name[]" and repeated names into lists.
void addField(Params& params, std::string name, std::string value, std::unordered_set<std::string>& seen) {
    bool listForm = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
    if (listForm) name.resize(name.size() - 2);
    // The "[]" suffix is already cut, so "ids[]" and "ids" count as one name. `seen` covers the
    // current body only: a name's first part goes through set even if the query also had it.
    bool repeated = !seen.insert(name).second;
    // Starting from an empty array makes a single "ids[]" part a list of one.
    if (listForm && !repeated) {
        params.set(name, Json::array());
        params.append(std::move(name), std::move(value));
    } else if (listForm || repeated) {
        params.append(std::move(name), std::move(value));
    } else {
        params.set(std::move(name), std::move(value));
    }
}

/// Counts depth and members while nlohmann's parser walks the text, building nothing; returning false
/// from an event stops the parse at once.
class ShapeScanner : public nlohmann::json_sax<Json> {
  public:
    explicit ShapeScanner(size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override {
        // Counts keys at every level but no array elements: {"a":{"b":1},"c":[1,2]} has 3 members
        // and depth 2.
        ++shape_.members;
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // Ends the parse with a false result, so malformed text raises no exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    const JsonShape& shape() const { return shape_; }

  private:
    bool enter() {
        // depth_ falls again in leave(), while shape_.depth keeps the highest value reached. With
        // maxDepth_ 2, the third bracket of "[[[" makes depth_ 3 and stops the parse.
        shape_.depth = std::max(shape_.depth, ++depth_);
        return depth_ <= maxDepth_;
    }
    bool leave() {
        --depth_;
        return true;
    }

    size_t maxDepth_;
    size_t depth_ = 0;
    JsonShape shape_;
};

}  // namespace

std::optional<JsonShape> measureJson(std::string_view text, size_t maxDepth) {
    ShapeScanner scanner(maxDepth);
    // The last argument demands that nothing follow the value. A null result therefore means
    // either malformed text or too much nesting, and callers cannot tell which.
    if (!Json::sax_parse(text.begin(), text.end(), &scanner, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    return scanner.shape();
}

bool iequals(std::string_view a, std::string_view b) {
    // Equal sizes are required first, since strncasecmp compares only a.size() bytes and the views
    // need not end in a null byte.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// An existing header keeps its position and spelling and only its value changes; otherwise the
// header is added at the end.
void Reply::setHeader(std::string_view name, std::string value) {
    for (auto& [k, v] : headers) {
        if (iequals(k, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::string(name), std::move(value));
}

// The pointer refers into `headers`, so adding a header may invalidate it.
const std::string* Reply::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return &v;
    }
    return nullptr;
}

// A missing header and an empty one both give an empty view; hasHeader tells them apart.
std::string_view Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return v;
    }
    return {};
}

bool Request::hasHeader(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (iequals(k, name)) return true;
    }
    return false;
}

const Params& Request::params() {
    if (!parsed_) parseParams();
    throwBodyError();
    return params_;
}

// Leaves a stored body error in place, so a later params() or files() still throws it.
const Params& Request::readableParams() {
    if (!parsed_) parseParams();
    return params_;
}

// Shares the stored error with params(): whichever is called first throws it, and the next call
// returns what was read.
const std::vector<UploadedFile>& Request::files() {
    if (!parsed_) parseParams();
    throwBodyError();
    return files_;
}

void Request::throwBodyError() {
    if (!bodyError_) return;
    // Reported once: the failure reply and the hooks after it read what could be read.
    ApiError error = std::move(*bodyError_);
    // Moving out of an optional leaves it engaged, so without the reset the next call would throw
    // again.
    bodyError_.reset();
    throw error;
}

void Request::setParam(const std::string& name, Json value) {
    serverParams_.set(name, value);
    // Before parsing, storing in serverParams_ is enough, because parseParams copies those values
    // over.
    if (parsed_) params_.set(name, std::move(value));
}

void Request::restart() {
    reply = Reply{};
    route = {};
    context.reset();
    locals = Json::object();
    parsed_ = false;
    params_ = Params{};
    serverParams_ = Params{};
    files_.clear();
}

const Json* Request::serverParam(std::string_view name) const { return serverParams_.find(name); }

void Request::parseParams() {
    // Set before the work starts, so a failed parse is not repeated by the next accessor.
    parsed_ = true;
    try {
        parseSources();
    } catch (ApiError& e) {
        bodyError_ = std::move(e);
    }
    // Runs after a failed parse too, and last, so that a server value prevails over a query or
    // body value of the same name.
    for (const auto& [name, value] : serverParams_.items()) params_.set(name, value);
}

void Request::parseSources() {
    params_.parseUrlEncoded(query);
    const std::string_view type = header("Content-Type");
    if (!body.empty()) {
        if (icontains(type, "multipart/form-data")) {
            std::string boundary = headerAttribute(type, "boundary");
            if (boundary.empty() || !parseMultipart(body, boundary, params_, files_, maxParams)) {
                throw ApiError::refusal(kBadBody, "malformed multipart body");
            }
        } else if (icontains(type, "application/x-www-form-urlencoded")) {
            params_.parseUrlEncoded(body);
        } else {
            parseJsonBody();
        }
    }
    if (params_.items().size() > maxParams) throw ApiError(kTooManyParams);
}

void Request::parseJsonBody() {
    std::string_view text = trim(body);
    const bool claimsJson = icontains(type(), "json");
    if (!claimsJson && (text.empty() || text.front() != '{')) return;
    // The shape is measured first: a value nested too deep would overflow the stack of every recursive
    // walk over it (copies, the operation log's dump), and an object's members are inserted one by one
    // with a search each, so their number must be bounded before the value is built.
    const auto shape = measureJson(text);
    if (!shape) {
        if (claimsJson) throw ApiError::refusal(kBadBody, "invalid or too deeply nested JSON body");
        return;
    }
    if (shape->members > maxParams) throw ApiError(kTooManyParams);
    Json doc = Json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_object()) {
        for (auto& [k, v] : doc.items()) params_.set(k, std::move(v));
    }
}

namespace {

/// The attribute `key` of a header value, or nothing when the header has no such attribute.
std::optional<std::string> findAttribute(std::string_view header, std::string_view key) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t semi = header.find(';', pos);
        std::string_view part = trim(header.substr(pos, semi == std::string_view::npos ? semi : semi - pos));
        pos = semi == std::string_view::npos ? header.size() : semi + 1;
        size_t eq = part.find('=');
        // Skips parts without a value, such as the leading "form-data" of a Content-Disposition.
        if (eq == std::string_view::npos) continue;
        if (!iequals(trim(part.substr(0, eq)), key)) continue;
        std::string_view value = trim(part.substr(eq + 1));
        // The size check keeps a lone quote, which is both front and back, from making size() - 2
        // wrap around.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

// Absent and empty attributes look the same here; parseMultipart uses findAttribute for
// "filename", where the difference matters.
std::string headerAttribute(std::string_view header, std::string_view key) {
    return findAttribute(header, key).value_or(std::string{});
}

bool parseMultipart(std::string_view body, std::string_view boundary, Params& params,
                    std::vector<UploadedFile>& files, size_t maxParts) {
    const std::string delimiter = "--" + std::string(boundary);
    size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos) return false;
    std::unordered_set<std::string> seen;
    for (size_t parts = 0;; ++parts) {
        if (parts > maxParts) throw ApiError(kTooManyParams);
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--") return true;  // closing delimiter
        if (body.substr(pos, 2) != "\r\n") return false;
        pos += 2;
        size_t headerEnd = body.find("\r\n\r\n", pos);
        if (headerEnd == std::string_view::npos) return false;
        std::string_view headerBlock = body.substr(pos, headerEnd - pos);
        size_t contentStart = headerEnd + 4;
        size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) return false;
        std::string_view content = body.substr(contentStart, next - contentStart);

        std::string disposition, contentType;
        size_t line = 0;
        while (line <= headerBlock.size()) {
            size_t end = headerBlock.find("\r\n", line);
            std::string_view h = headerBlock.substr(line, end == std::string_view::npos ? end : end - line);
            size_t colon = h.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = trim(h.substr(0, colon));
                if (iequals(name, "Content-Disposition"))
                    disposition = std::string(trim(h.substr(colon + 1)));
                if (iequals(name, "Content-Type")) contentType = std::string(trim(h.substr(colon + 1)));
            }
            if (end == std::string_view::npos) break;
            line = end + 2;
        }
        std::string name = headerAttribute(disposition, "name");
        if (name.empty()) return false;
        // A file part has a filename attribute (possibly empty); a field may still be named "filename".
        if (auto fileAttribute = findAttribute(disposition, "filename")) {
            std::string fileName = std::move(*fileAttribute);
            // An empty file input sends a part without a name and without content: no file.
            // The field keeps its name as sent ("file" and "file[]" stay apart): which of them an
            // upload takes is the upload's own rule.
            if (!fileName.empty() || !content.empty()) {
                files.push_back(
                    {std::move(name), std::move(fileName), std::move(contentType), std::string(content)});
            }
        } else {
            addField(params, std::move(name), std::string(content), seen);
        }
        pos = next + 2;
    }
}

}  // namespace velmo::frame
