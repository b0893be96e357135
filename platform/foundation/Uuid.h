#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class Uuid {
public:
    using Bytes = std::array<uint8_t, 16>;

    Uuid() : bytes_{} {}
    explicit Uuid(const Bytes& b) : bytes_(b) {}

    static Uuid random();
    // Accepts the canonical 36-character form in either case.
    static std::optional<Uuid> parse(const std::string& text);

    const Bytes& bytes() const { return bytes_; }
    bool isNil() const;
    // Canonical upper-case form, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string string() const;

    auto operator<=>(const Uuid&) const = default;

private:
    Bytes bytes_;
};

} // namespace platform
