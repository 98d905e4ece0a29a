/*
 * Tests a file name and a byte count against limits given as text, and makes the name a file is
 * stored under. The extension test folds both sides through foldCase, which decodes UTF-8, folds
 * one code point at a time and encodes it again. Size values are parsed on each call and stop at
 * the largest 64-bit number instead of wrapping. The functions keep no state of their own between
 * calls.
 */
#include "upload/upload_rules.hpp"

#include <chrono>
#include <limits>
#include <vector>

#include "crypto/crypto.hpp"
#include "frame/api_error.hpp"

namespace velmo::upload {

namespace {

/// Decodes one UTF-8 sequence at `i`; returns false (and leaves `i`) for an invalid one.
bool decodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
    // The caller must make sure that `i` is inside `s`; `cp` is written only on success.
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The leading bits 0, 110, 1110 and 11110 give lengths 1 to 4. A stray continuation byte gets
    // 0 and is refused, as is a sequence cut off by the end of the text.
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t value = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 0x2) return false;
        // Each continuation byte adds six bits: for 0xC3 0x89 the lead leaves 3, and 3 << 6 | 0x09
        // gives 0xC9.
        value = (value << 6) | (b & 0x3F);
    }
    cp = value;
    i += len;
    return true;
}

// The reverse of decodeUtf8: 0xE9 needs two bytes, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t foldOne(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;  // Latin-1 capitals
    // 0x130 and 0x138 are even, so without the exclusion the parity rule below would turn them
    // into the unrelated letter that follows.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A: capitals and small letters alternate; the run 0x139-0x148 and 0x179-0x17E
        // start on an odd code point.
        bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // The small form of 0x178 lies in Latin-1, so this must come before the parity rule, which
        // would give 0x179.
        if (c == 0x178) return 0xFF;
        // 0x104 is an even capital and becomes 0x105; 0x141 lies in an odd run and becomes 0x142.
        if (oddCapitals ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
        return c;
    }
    // 0x3A2 is an unassigned gap in the Greek capitals.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic capitals
    if (c >= 0x400 && c <= 0x40F) return c + 80;                // Cyrillic capitals with marks
    return c;
}

std::string_view finalPathElement(std::string_view name) {
    size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        if (decodeUtf8(text, i, cp)) {
            encodeUtf8(foldOne(cp), out);
        } else {
            // Moving on by a single byte keeps the loop advancing and lets decoding resume at the
            // next valid sequence.
            out += text[i++];
        }
    }
    return out;
}

std::string_view checkedExtension(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(dot + 1);
}

bool checkFileType(std::string_view fileName, std::string_view allowed) {
    // "photo.JPG" gives "jpg" and matches "png,jpg". A name ending in "." gives an empty text,
    // which equals only an empty item.
    const std::string ext = foldCase(checkedExtension(fileName));
    size_t start = 0;
    while (true) {
        size_t comma = allowed.find(',', start);
        std::string_view item =
            allowed.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (foldCase(item) == ext) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
    }
}

uint64_t sizeLimitOf(std::string_view value) {
    // Counts the leading ASCII digits; the text after them must be letters alone, so "30 M" fails
    // on its space.
    size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    if (digits == 0) throw frame::ApiError(std::string(kSizeNotation));
    std::string unit;
    for (size_t i = digits; i < value.size(); ++i) {
        char ch = value[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (ch < 'A' || ch > 'Z') throw frame::ApiError(std::string(kSizeNotation));
        unit += ch;
    }
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t number = 0;
    for (size_t i = 0; i < digits; ++i) {
        const uint64_t d = static_cast<uint64_t>(value[i] - '0');
        // The test comes before the multiplication, which could wrap. Once `number` is at kMax it
        // stays there, whatever digits follow.
        number = number > (kMax - d) / 10 ? kMax : number * 10 + d;
    }
    // "30k" becomes 30 * 1024 = 30720 and "30MB" becomes 30 * 1048576 = 31457280; an unknown unit
    // such as "G" gets 0.
    uint64_t scale = unit.empty()                    ? 1
                     : (unit == "K" || unit == "KB") ? 1024
                     : (unit == "M" || unit == "MB") ? 1048576
                                                     : 0;
    // Refusing a zero scale here also keeps the division below from dividing by zero.
    if (scale == 0 || number == 0) throw frame::ApiError(std::string(kSizeUnit));
    return number > kMax / scale ? kMax : number * scale;
}

// The limit is inclusive: with "1K", 1024 bytes pass and 1025 do not.
bool checkSize(std::string_view value, uint64_t size) { return size <= sizeLimitOf(value); }

std::string storedExtension(std::string_view fileName) {
    // Cutting the folders off first keeps a dot in a folder name from counting: "a.b/photo" gives
    // "", "x.tar.gz" gives ".gz".
    std::string_view last = finalPathElement(fileName);
    size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot));
}

std::string base36(uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // Digits come out lowest first, hence the insertion at the front: 71 = 1 * 36 + 35 gives "1z".
    // The do-while makes 0 come out as "0" and not as an empty text.
    do {
        out.insert(out.begin(), kDigits[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

std::string storedName(std::string_view fileName) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The random part tells apart names made at the same clock reading.
    std::string name =
        base36(static_cast<uint64_t>(ns)) + crypto::randomText("0123456789abcdefghijklmnopqrstuvwxyz", 6);
    return name + storedExtension(fileName);
}

}  // namespace velmo::upload
