#pragma once

class VQVitalhost;

// Told once, on the daemon's queue, when the daemon has finished starting.
class VQVitalhostReadyObserver {
public:
    virtual ~VQVitalhostReadyObserver() = default;
    virtual void daemonReady(VQVitalhost& vitalhost) = 0;
};
