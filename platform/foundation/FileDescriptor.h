#pragma once

#include <memory>

namespace platform {

// A shared, owned file descriptor: closed when the last copy goes. Messages carry these.
class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes ownership of fd (>= 0).
    explicit FileDescriptor(int fd);

    int get() const { return holder_ ? holder_->fd : -1; }
    bool valid() const { return get() >= 0; }
    // A new descriptor for the same open file, owned by the caller; -1 on failure.
    int duplicate() const;

    bool operator==(const FileDescriptor& o) const { return get() == o.get(); }

private:
    struct Holder {
        explicit Holder(int f) : fd(f) {}
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        ~Holder();
        int fd;
    };
    std::shared_ptr<Holder> holder_;
};

} // namespace platform
