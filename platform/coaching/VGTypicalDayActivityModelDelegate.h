#pragma once

// What a typical-day model reports to; the model's answers are read when asked, so nothing is
// required.
class VGTypicalDayActivityModelDelegate {
public:
    virtual ~VGTypicalDayActivityModelDelegate() = default;
};
