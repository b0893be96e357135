#include "platform/foundation/Uuid.h"

#include <cerrno>
#include <sys/random.h>
#include <uuid/uuid.h>

namespace platform {

// Straight from the kernel's generator: the library's own call also seeds a fallback from the
// process's ids each time, four system calls more on every transaction a daemon opens.
Uuid Uuid::random() {
    Bytes b;
    size_t got = 0;
    while (got < b.size()) {
        const ssize_t n = ::getrandom(b.data() + got, b.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            uuid_generate_random(b.data());
            return Uuid(b);
        }
        got += size_t(n);
    }
    b[6] = uint8_t((b[6] & 0x0f) | 0x40); // version 4
    b[8] = uint8_t((b[8] & 0x3f) | 0x80); // the variant of RFC 4122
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
