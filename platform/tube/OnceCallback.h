#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace platform::tube {

template <class Signature> class OnceCallback;

// A completion that must run exactly once. Move-only. Running it a second time logs a fault
// and does nothing; when the last owner lets go of it unrun, its fallback runs instead (the
// place to answer "nobody answered"). The callable goes with the first run, so what it holds
// (a connection, a reply context) is released at once.
template <class... Args> class OnceCallback<void(Args...)> {
public:
    OnceCallback() = default;

    // `name` says in the log which completion misbehaved.
    template <class F>
    OnceCallback(std::string name, F run)
        : name_(std::move(name)), run_(std::make_unique<Model<F, void(Args...)>>(std::move(run))) {}
    template <class F, class G>
    OnceCallback(std::string name, F run, G fallback)
        : name_(std::move(name)), run_(std::make_unique<Model<F, void(Args...)>>(std::move(run))),
          fallback_(std::make_unique<Model<G, void()>>(std::move(fallback))) {}

    OnceCallback(OnceCallback&& other) noexcept = default;
    OnceCallback& operator=(OnceCallback&& other) noexcept {
        if (this != &other) {
            drop();
            name_ = std::move(other.name_);
            run_ = std::move(other.run_);
            fallback_ = std::move(other.fallback_);
        }
        return *this;
    }
    OnceCallback(const OnceCallback&) = delete;
    OnceCallback& operator=(const OnceCallback&) = delete;
    ~OnceCallback() { drop(); }

    // Not run yet.
    explicit operator bool() const { return run_ != nullptr; }
    const std::string& name() const { return name_; }

    void operator()(Args... args) {
        if (!run_) {
            complainRanTwice(name_);
            return;
        }
        auto run = std::move(run_);
        fallback_.reset();
        run->call(std::forward<Args>(args)...);
    }

private:
    template <class Sig> struct Concept;
    template <class... A> struct Concept<void(A...)> {
        virtual ~Concept() = default;
        virtual void call(A... a) = 0;
    };
    template <class F, class Sig> struct Model;
    template <class F, class... A> struct Model<F, void(A...)> final : Concept<void(A...)> {
        explicit Model(F f) : f(std::move(f)) {}
        void call(A... a) override { f(std::forward<A>(a)...); }
        F f;
    };

    void drop() {
        if (!run_)
            return;
        run_.reset();
        if (auto fallback = std::move(fallback_))
            fallback->call();
    }

    static void complainRanTwice(const std::string& name);

    std::string name_;
    std::unique_ptr<Concept<void(Args...)>> run_;
    std::unique_ptr<Concept<void()>> fallback_;
};

namespace detail {
void onceCallbackRanTwice(const std::string& name);
}

template <class... Args>
void OnceCallback<void(Args...)>::complainRanTwice(const std::string& name) {
    detail::onceCallbackRanTwice(name);
}

} // namespace platform::tube
