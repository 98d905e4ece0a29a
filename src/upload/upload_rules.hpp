#pragma once
// The checks an upload passes before it is stored (extension and size against the upload parameters)
// and the names it is stored under.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::upload {

/// "上传文件大小未设置，请在后台配置，格式为（30M,30k,30MB）": the size value is not a number with a unit.
inline constexpr std::string_view kSizeNotation = "上传文件大小未设置，请在后台配置，格式为（30M,30k,30MB）";
/// The same message with "，最大单位为MB": an unknown unit or a limit of 0.
inline constexpr std::string_view kSizeUnit =
    "上传文件大小未设置，请在后台配置，格式为（30M,30k,30MB），最大单位为MB";

/// The extension a file name is checked with: the text after its last ".", or the whole name when it has
/// none.
std::string_view checkedExtension(std::string_view fileName);
/// Whether the extension of `fileName` equals one of the ","-separated items of `allowed` (items taken
/// as they are, untrimmed), ignoring letter case.
bool checkFileType(std::string_view fileName, std::string_view allowed);
/// The limit in bytes of a size value: digits, then an optional unit K, KB, M or MB in any letter case.
/// Throws ApiError kSizeNotation for anything else, kSizeUnit for another unit or a limit of 0. A
/// number too large for 64 bits reads as the largest limit.
uint64_t sizeLimitOf(std::string_view value);
/// Whether `size` bytes are within the limit of `value` (sizeLimitOf's errors pass through).
bool checkSize(std::string_view value, uint64_t size);

/// The extension a stored file keeps: from the last "." of the final path element ("/" or "\"
/// separated) of the client's name, the dot included; "" when there is none. Never contains a
/// separator.
std::string storedExtension(std::string_view fileName);
/// A fresh stored name: the current time in nanoseconds in base 36, 6 random letters and digits, all in
/// lower case, then storedExtension(fileName).
std::string storedName(std::string_view fileName);
/// `value` in base 36 with lower-case digits.
std::string base36(uint64_t value);
/// Letters compared without case: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters fold to
/// lower case; every other character stays as it is. Invalid UTF-8 bytes are kept unchanged.
std::string foldCase(std::string_view text);

}  // namespace velmo::upload
