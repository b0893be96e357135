#pragma once

#include "platform/tube/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pluginhost::accessibility {

inline constexpr const char* kA11yHostLabel = "com.velbin.a11yhost";
inline constexpr const char* kA11yHostControlService = "com.velbin.test.a11yhost";

// The accessibility host's control service: the bundle's initialisation, bulletin views made
// and laid out, and what assistive clients would read of them.
//
// A view's content: {"title": pair, "subtitle": pair, "supplementary": [pair...]}, a pair
// being {"header": text, "text": text}; an absent pair is no pair. An element reads back as
// {"label": text} or {"aggregate": [text...]}.
struct A11yHostProtocol {
    static constexpr std::string_view name = "A11yHostProtocol";
    // Renames a member or method of a view class, as a newer version of it would have it.
    using RenameMember = tube::Endpoint<"renameMember:ofClass:to:withReply:",
                                        tube::Args<std::string, std::string, std::string>,
                                        tube::Returns<tube::MaybeError>>;
    // Initialises the bundle; the safe categories then on the bulletin view class.
    using Initialize =
        tube::Endpoint<"initializeBundleWithReply:", tube::Args<>, tube::Returns<Array>>;
    using MakeView =
        tube::Endpoint<"makeBulletinViewWithContent:withReply:", tube::Args<Dictionary>,
                       tube::Returns<int64_t>>;
    // The content shows at the view's next layout.
    using SetContent =
        tube::Endpoint<"setContent:ofView:withReply:", tube::Args<Dictionary, int64_t>,
                       tube::Returns<tube::MaybeError>>;
    using Layout = tube::Endpoint<"layoutView:withReply:", tube::Args<int64_t>,
                                  tube::Returns<tube::MaybeError>>;
    // None when the view has no accessibilityElements (no category installed).
    using Elements = tube::Endpoint<"accessibilityElementsOfView:withReply:", tube::Args<int64_t>,
                                    tube::Returns<std::optional<Array>, tube::MaybeError>>;
    using endpoints =
        tube::Endpoints<RenameMember, Initialize, MakeView, SetContent, Layout, Elements>;
};

} // namespace platform::pluginhost::accessibility
