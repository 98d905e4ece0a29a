#include "frame/record.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace velmo::frame {

std::optional<int64_t> parseInt64(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would otherwise reject
    // a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The end check refuses "12a", and the isspace check refuses " 12", whose leading blank
    // strtoll would skip.
    if (end != s.c_str() + s.size() || errno == ERANGE || std::isspace(static_cast<unsigned char>(s[0]))) {
        return std::nullopt;
    }
    return static_cast<int64_t>(v);
}

std::optional<uint64_t> parseUint64(std::string_view text) {
    // The minus sign is refused up front because strtoull accepts "-1" and wraps it to
    // 18446744073709551615.
    if (text.empty() || text.size() > 32 || text[0] == '-' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (end != s.c_str() + s.size() || errno == ERANGE) return std::nullopt;
    return static_cast<uint64_t>(v);
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty() || text.size() > 64 || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan", which the isfinite check turns away.
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

/// The scalar a member reads: the last item of a list, the value itself otherwise.
const Json& scalar(const Json& v) {
    // Static because the function returns a reference, which must outlive the call.
    static const Json kNull;
    if (v.is_array()) return v.empty() ? kNull : v.back();
    return v;
}

}  // namespace

void convertParam(const Json& raw, std::string& out) {
    const Json& v = scalar(raw);
    out = v.is_string() ? v.get<std::string>() : paramText(v);
}

void convertParam(const Json& raw, bool& out) {
    const Json& v = scalar(raw);
    if (v.is_boolean()) {
        out = v.get<bool>();
    } else if (v.is_number()) {
        out = v.get<double>() != 0;
    } else {
        std::string t = paramText(v);
        for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Any other text counts as true, so "Off" gives false but "2" gives true.
        out = !(t.empty() || t == "0" || t == "false" || t == "off" || t == "no");
    }
}

void convertParam(const Json& raw, double& out) {
    const Json& v = scalar(raw);
    if (v.is_number()) {
        out = v.get<double>();
    } else if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
    } else {
        out = parseDouble(paramText(v)).value_or(0);
    }
}

void convertParam(const Json& raw, float& out) {
    double d = 0;
    convertParam(raw, d);
    out = static_cast<float>(d);
}

// Keeps the whole value, lists included, without reducing it to one item.
void convertParam(const Json& raw, Json& out) { out = raw; }

void convertSigned(const Json& raw, int64_t& out) {
    const Json& v = scalar(raw);
    if (v.is_number_integer()) {
        // is_number_integer also holds for unsigned values, so 9223372036854775808 is caught here
        // and gives 0 instead of a negative number.
        out = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                  ? 0
                  : v.get<int64_t>();
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        // The bound lies just under 2^63, which keeps the cast defined; NaN fails the comparison
        // and gives 0, and -2.7 truncates to -2.
        out = std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : 0;
    } else if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
    } else {
        // Text that is not a whole number reads as 0.
        out = parseInt64(paramText(v)).value_or(0);
    }
}

void convertUnsigned(const Json& raw, uint64_t& out) {
    const Json& v = scalar(raw);
    // Must come before the is_number_integer test, which unsigned values pass too; values above
    // INT64_MAX would be misread there as negative.
    if (v.is_number_unsigned()) {
        out = v.get<uint64_t>();
    } else if (v.is_number_integer()) {
        out = v.get<int64_t>() < 0 ? 0 : static_cast<uint64_t>(v.get<int64_t>());
    } else if (v.is_number_float()) {
        double d = v.get<double>();
        out = d >= 0 && d < 1.8e19 ? static_cast<uint64_t>(d) : 0;
    } else if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
    } else {
        out = parseUint64(paramText(v)).value_or(0);
    }
}

Json pageReply(const PageLayout& layout, int64_t page, int64_t total, Json rows) {
    // Worked out before the loop, because the loop moves `rows` away.
    const bool empty = rows.is_null() || rows.empty();
    Json out = Json::object();
    for (std::string_view key : layout.keys) {
        if (key == "total") {
            out[std::string(key)] = total;
        } else if (key == "page" || key == "currentPage") {
            out[std::string(key)] = page;
        } else {
            // A layout should hold one rows key only, since the first one takes the rows.
            out[std::string(key)] = !empty               ? std::move(rows)
                                    : layout.emptyAsNull ? Json(nullptr)
                                                         : Json::array();
        }
    }
    return out;
}

Json pageSchema(const PageLayout& layout, Json row) {
    Json out = objectSchema({});
    for (std::string_view key : layout.keys) {
        const std::string name(key);
        if (key == "total" || key == "page" || key == "currentPage") {
            out = withMembers(std::move(out), {{name, integerSchema()}});
        } else {
            Json rows = arrayOf(row);
            out =
                withMembers(std::move(out), {{name, layout.emptyAsNull ? nullable(std::move(rows)) : rows}});
        }
    }
    return out;
}

}  // namespace velmo::frame
