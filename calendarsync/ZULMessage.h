#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

// One message to or from the paired phone: a block of bytes or a file, with the type its
// handler is found by. On an incoming request, responseIdentifier names what a reply answers.
class ZULMessage {
public:
    static std::shared_ptr<ZULMessage> initWithData(platform::Data data);
    static std::shared_ptr<ZULMessage> initWithFile(std::string path);

    const std::optional<platform::Data>& data() const { return data_; }
    void setData(std::optional<platform::Data> data) { data_ = std::move(data); }
    const std::optional<std::string>& path() const { return path_; }
    void setPath(std::optional<std::string> path) { path_ = std::move(path); }
    const std::optional<std::string>& msgType() const { return msgType_; }
    void setMsgType(std::optional<std::string> type) { msgType_ = std::move(type); }
    const std::optional<std::string>& responseIdentifier() const { return responseIdentifier_; }
    void setResponseIdentifier(std::optional<std::string> identifier) {
        responseIdentifier_ = std::move(identifier);
    }

private:
    std::optional<platform::Data> data_;
    std::optional<std::string> path_;
    std::optional<std::string> msgType_;
    std::optional<std::string> responseIdentifier_;
};
