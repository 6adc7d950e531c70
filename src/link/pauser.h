#pragma once
// Pauses and event processing of the download. The window's version repaints
// during a pause but takes no input; tests use a fake clock.

namespace timer {

class Pauser {
public:
    virtual ~Pauser() = default;
    // Blocks for ms milliseconds.
    virtual void pause(int ms) = 0;
    // Processes the window events pending now (once).
    virtual void processEvents() = 0;
};

}  // namespace timer
