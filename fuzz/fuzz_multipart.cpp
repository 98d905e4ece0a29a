// A multipart body: the first line is the boundary, the rest the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/api_error.hpp"
#include "frame/request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    // Without a newline, or with one at the very front, there is no boundary to pass on and the
    // input is dropped; "ab\nxyz" splits into boundary "ab" and body "xyz".
    if (newline == std::string_view::npos || newline == 0) return 0;
    // Fresh for each input, so no field carries over.
    velmo::frame::Params params;
    std::vector<velmo::frame::UploadedFile> files;
    try {
        (void)velmo::frame::parseMultipart(input.substr(newline + 1), input.substr(0, newline), params, files,
                                           200);
    } catch (const velmo::frame::ApiError&) {
    }
    return 0;
}
