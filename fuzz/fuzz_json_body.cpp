// A JSON body read into the parameters of a request, as every handler and the token check read it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/api_error.hpp"
#include "frame/request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velmo::frame::Request request;
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/json");
    request.body.assign(reinterpret_cast<const char*>(data), size);
    request.maxParams = 200;
    try {
        const auto& params = request.params();
        (void)params.toJson().dump();
    } catch (const velmo::frame::ApiError&) {
    }
    return 0;
}
