// A bearer token as a client sends it, decoded and decrypted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "auth/token_service.hpp"
#include "frame/config.hpp"

namespace {

velmo::auth::TokenService& service() {
    // Built on the first input and kept for the rest, so the configuration text is parsed once per
    // process.
    static velmo::auth::TokenService tokens(
        velmo::auth::TokenSettings::fromConfig(velmo::frame::Config::fromString(R"(
[token.system]
CacheMode = 1
CacheKey = "fuzz_"
EncryptKey = "0123456789abcdef0123456789abcdef"
)")),
        nullptr);
    return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The length comes from `size`, since the bytes need not end in NUL; the view holds only
    // during this call.
    std::string_view token(reinterpret_cast<const char*>(data), size);
    (void)service().decryptToken(token);
    (void)service().extractToken("Bearer " + std::string(token), "");
    return 0;
}
