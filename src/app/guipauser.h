#pragma once
// The window's pauses during a download: the window keeps repainting (the
// progress bar moves) but takes no input, so no other command can start in
// the middle of a download. Clicks and keys that arrive meanwhile wait until
// the download has ended.

#include "link/pauser.h"

namespace timer {

class GuiPauser : public Pauser {
public:
    void pause(int ms) override;
    // Processes the events pending now, apart from input.
    void processEvents() override;
};

}  // namespace timer
