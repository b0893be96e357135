/*
 * Runs a list of steps over one connection and prints their answers. run keeps an index into the
 * words, and each branch moves it past the words it used. resize and the video requests do this by
 * returning the next index; getting back the index they were given means the step was malformed. A
 * malformed step ends the run with 2, while a call that fails is printed and the run goes on.
 */
#include "tools/skyshot/SkyshotClient.h"

#include "photoderivatives/SkyshotDerivativeGeneratorProtocol.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Proxy.h"
#include "tools/skyshot/SkyshotClip.h"
#include "tools/skyshot/SkyshotPhoto.h"
#include "tools/skyshot/SkyshotVideoRequests.h"

#include <cstdlib>

namespace skyshot {

namespace tube = platform::tube;
using P = stillforge::SkyshotDerivativeGeneratorProtocol;

SkyshotClient::SkyshotClient(std::FILE* out) : out_(out) {
    connection_ = tube::Connection::create(stillforge::kSkyshotServiceName);
    // Events need no action here, since a failed call reports through its own reply. The handler
    // is set before resume starts the connection.
    connection_->setEventHandler([](const tube::Event&) {});
    connection_->resume();
}

SkyshotClient::~SkyshotClient() {
    connection_->cancel();
}

// Splits KEY=TYPE:VALUE at the first equals sign and the first colon after it, so the value may
// hold both: name=str:a:b gives the key name and the value a:b. A missing separator or unknown
// type returns false and leaves options untouched; a repeated key takes the later value.
bool SkyshotClient::parseOption(const std::string& text, platform::Dictionary& options) {
    size_t eq = text.find('=');
    size_t colon = eq == std::string::npos ? eq : text.find(':', eq);
    if (colon == std::string::npos)
        return false;
    const std::string key = text.substr(0, eq), type = text.substr(eq + 1, colon - eq - 1);
    const std::string value = text.substr(colon + 1);
    if (type == "int")
        options[key] = int64_t(std::strtoll(value.c_str(), nullptr, 10));
    else if (type == "uint")
        options[key] = uint64_t(std::strtoull(value.c_str(), nullptr, 10));
    else if (type == "double")
        options[key] = std::strtod(value.c_str(), nullptr);
    else if (type == "bool")
        options[key] = value == "true";
    else if (type == "str")
        options[key] = value;
    else
        return false;
    return true;
}

std::string SkyshotClient::hostPathOfURL(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return {};
    return platform::DevicePath(url.substr(scheme.size()));
}

int SkyshotClient::run(const std::vector<std::string>& steps) {
    tube::Proxy<P> proxy(connection_);
    for (size_t at = 0; at < steps.size();) {
        const std::string& step = steps[at];
        if (step == "status" || step == "terminate") {
            auto reply =
                step == "status" ? proxy.callSync<P::Status>() : proxy.callSync<P::Terminate>();
            if (reply.ok())
                std::fprintf(out_, "%s %d\n", step.c_str(), int(std::get<0>(*reply)));
            else
                std::fprintf(out_, "failed %s\n", reply.error().localizedDescription().c_str());
            ++at;
        } else if (step == "photo" && at + 3 < steps.size()) {
            // photo URL WIDTH HEIGHT: made here, on the device's media folder.
            const std::string host = hostPathOfURL(steps[at + 1]);
            if (host.empty() || !SkyshotPhoto::write(host, std::atoi(steps[at + 2].c_str()),
                                                     std::atoi(steps[at + 3].c_str())))
                return 2;
            std::fprintf(out_, "photo %s %s\n", steps[at + 1].c_str(),
                         SkyshotPhoto::size(host).c_str());
            // Skips the step word and its three arguments: after photo URL 640 480 at index 0, the
            // next step is at 4.
            at += 4;
        } else if (step == "clip" && at + 4 < steps.size()) {
            // clip URL WIDTH HEIGHT SECONDS: made here, on the device's media folder.
            const std::string host = hostPathOfURL(steps[at + 1]);
            if (host.empty() || !SkyshotClip::write(host, std::atoi(steps[at + 2].c_str()),
                                                    std::atoi(steps[at + 3].c_str()),
                                                    std::strtod(steps[at + 4].c_str(), nullptr)))
                return 2;
            std::fprintf(out_, "clip %s\n", steps[at + 1].c_str());
            at += 5;
        } else if (step == "size" && at + 1 < steps.size()) {
            const std::string host = hostPathOfURL(steps[at + 1]);
            std::fprintf(out_, "size %s %s\n", steps[at + 1].c_str(),
                         SkyshotPhoto::size(host).c_str());
            at += 2;
        } else if (SkyshotVideoRequests::handles(step)) {
            size_t next = SkyshotVideoRequests(connection_, out_).run(steps, at);
            if (next == at)
                return 2;
            at = next;
        } else if (step == "resize") {
            size_t next = resize(steps, at);
            if (next == at)
                return 2;
            at = next;
        } else {
            // A photo, clip or size step with too few arguments fails its length test above and
            // ends here too.
            std::fprintf(stderr, "skyshot: unknown step %s\n", step.c_str());
            return 2;
        }
        // Flushed after each step, so a reader on a pipe sees the answer before the next call,
        // which may be slow.
        std::fflush(out_);
    }
    return 0;
}

size_t SkyshotClient::resize(const std::vector<std::string>& steps, size_t at) {
    if (at + 2 >= steps.size())
        return at;
    platform::Dictionary options;
    size_t next = at + 3;
    // An equals sign alone marks an option, and the first word without one starts the next step.
    // For resize A B w=int:5 status, next stops at 4.
    for (; next < steps.size() && steps[next].find('=') != std::string::npos; ++next)
        if (!parseOption(steps[next], options)) {
            std::fprintf(stderr, "skyshot: bad option %s\n", steps[next].c_str());
            return at;
        }
    auto reply =
        tube::Proxy<P>(connection_).callSync<P::ResizeImage>(steps[at + 1], steps[at + 2], options);
    // A call that could not complete still used up its words, so next is returned and the run
    // continues.
    if (!reply.ok()) {
        std::fprintf(out_, "failed %s\n", reply.error().localizedDescription().c_str());
        return next;
    }
    const auto& url = std::get<0>(*reply);
    const auto& error = std::get<1>(*reply);
    // An error decides the line even when a URL came with it.
    if (error)
        std::fprintf(out_, "error %s %lld %s (%s)\n", error->domain().c_str(),
                     (long long)error->code(), error->localizedDescription().c_str(),
                     url ? url->c_str() : "no URL");
    else
        std::fprintf(out_, "resized %s\n", url ? url->c_str() : "no URL");
    return next;
}

} // namespace skyshot
