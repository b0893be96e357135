#pragma once

#include "platform/foundation/Value.h"

#include <string>

// What the wearer did with a coaching bulletin: which bulletin (record) of which subsection.
class RGCoachingAlertAction {
public:
    RGCoachingAlertAction(std::string recordID, std::string subsectionIdentifier)
        : recordID_(std::move(recordID)), subsectionIdentifier_(std::move(subsectionIdentifier)) {}

    const std::string& recordID() const { return recordID_; }
    const std::string& subsectionIdentifier() const { return subsectionIdentifier_; }

    platform::Dictionary dictionary() const {
        return {{"recordID", recordID_}, {"subsectionIdentifier", subsectionIdentifier_}};
    }

private:
    std::string recordID_;
    std::string subsectionIdentifier_;
};
