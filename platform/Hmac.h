#pragma once
// HMAC-SHA-256 over data given in pieces, and the comparison of two codes that takes the same time wherever
// they differ.
#include <memory>
#include <string>
#include <string_view>

namespace tarvo::platform {

class HmacSha256 {
public:
    static constexpr size_t kSize = 32;
    // Throws std::runtime_error when the library cannot set the code up.
    explicit HmacSha256(std::string_view key);
    ~HmacSha256();
    HmacSha256(const HmacSha256 &) = delete;
    HmacSha256 &operator=(const HmacSha256 &) = delete;

    void Update(const void *data, size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // The code (kSize bytes). The object is spent afterwards.
    std::string Final();

private:
    struct State;
    std::unique_ptr<State> state_;
};

bool SameCode(std::string_view a, std::string_view b);

} // namespace tarvo::platform
