#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace platform::dispatch {

// A block of work handed to a queue. Move-only, so it may own move-only state (a once-callback,
// a unique_ptr) that std::function would refuse.
class Work {
public:
    Work() = default;

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Work> &&
                                                std::is_invocable_r_v<void, std::decay_t<F>&>>>
    Work(F&& f) : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

    Work(Work&&) noexcept = default;
    Work& operator=(Work&&) noexcept = default;

    explicit operator bool() const { return impl_ != nullptr; }
    void operator()() { impl_->call(); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual void call() = 0;
    };
    template <class F> struct Model final : Concept {
        template <class G> explicit Model(G&& g) : f(std::forward<G>(g)) {}
        void call() override { f(); }
        F f;
    };
    std::unique_ptr<Concept> impl_;
};

} // namespace platform::dispatch
