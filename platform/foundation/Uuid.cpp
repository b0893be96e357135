#include "platform/foundation/Uuid.h"

#include <uuid/uuid.h>

namespace platform {

Uuid Uuid::random() {
    Bytes b;
    uuid_generate_random(b.data());
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(const std::string& text) {
    Bytes b;
    if (uuid_parse_range(text.data(), text.data() + text.size(), b.data()) != 0)
        return std::nullopt;
    return Uuid(b);
}

bool Uuid::isNil() const {
    return uuid_is_null(bytes_.data()) != 0;
}

std::string Uuid::string() const {
    char buf[37];
    uuid_unparse_upper(bytes_.data(), buf);
    return buf;
}

} // namespace platform
