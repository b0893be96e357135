#pragma once

#include <memory>

namespace platform::ui {

class JXTimer;
class ZUICCrownInputSequencer;

class ZUICCrownInputSequencerDelegate {
public:
    virtual ~ZUICCrownInputSequencerDelegate() = default;
    virtual void crownInputSequencerOffsetDidChange(ZUICCrownInputSequencer&) {}
    virtual void crownInputSequencerIdleDidChange(ZUICCrownInputSequencer&) {}
};

// Turns crown revolutions into an offset between start and end, and says when the crown
// has come to rest.
class ZUICCrownInputSequencer : public std::enable_shared_from_this<ZUICCrownInputSequencer> {
public:
    static constexpr double kDefaultOffsetPerRevolution = 40;
    // Quiet this long, the crown counts as idle again.
    static constexpr double kIdleSeconds = 0.25;

    ZUICCrownInputSequencer() = default;
    ~ZUICCrownInputSequencer();
    ZUICCrownInputSequencer(const ZUICCrownInputSequencer&) = delete;
    ZUICCrownInputSequencer& operator=(const ZUICCrownInputSequencer&) = delete;

    std::weak_ptr<ZUICCrownInputSequencerDelegate> delegate;
    double offsetPerRevolution = kDefaultOffsetPerRevolution;
    // Scales each turn into the space of the screen it moves.
    double screenSpaceMultiplier = 1;
    // 0 shows the indicator while turning, 2 keeps it hidden.
    int indicatorMode = 0;
    bool useInvisibleIndicator = false;

    double start() const { return start_; }
    double end() const { return end_; }
    // A range given backwards is taken the right way round.
    void setStart(double start);
    void setEnd(double end);
    double offset() const { return offset_; }
    // Clamped to [start, end]; a value that is not finite is ignored with a log line.
    void setOffset(double offset);
    bool isIdle() const { return idle_; }

    // One event of the crown, in revolutions (negative turns back).
    void updateWithCrownInputEvent(double revolutions);
    void flashIndicator() { ++indicatorFlashes_; }
    int indicatorFlashes() const { return indicatorFlashes_; }

private:
    bool moveTo(double offset);
    void setIdle(bool idle);
    void restartIdleTimer();

    double start_ = 0;
    double end_ = 0;
    double offset_ = 0;
    bool idle_ = true;
    int indicatorFlashes_ = 0;
    std::shared_ptr<JXTimer> idleTimer_;
};

} // namespace platform::ui
