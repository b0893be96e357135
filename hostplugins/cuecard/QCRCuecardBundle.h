#pragma once

#include "platform/assistant/OVCommandBundle.h"

// The video commands of the bundle, registered by class name: the assistant host makes each
// request's command by its name.
class QCRCuecardBundle : public platform::assistant::OVCommandBundle {
public:
    std::vector<std::string> commandClassNames() const override;
    std::unique_ptr<platform::assistant::OVServiceCommand>
    makeCommand(const std::string& className) override;
};
