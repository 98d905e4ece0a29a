// Query and form text into parameters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmo::frame::Params params;
    // `size` bounds the view, as the bytes need no closing NUL; the parsed values are then read
    // back as text.
    params.parseUrlEncoded(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [name, value] : params.items()) (void)velmo::frame::paramText(value);
    (void)params.find("pageNum");
    return 0;
}
