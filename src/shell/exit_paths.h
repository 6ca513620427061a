#pragma once

#include <functional>

// The ways out of the program besides its own exit commands. SIGTERM, SIGINT and SIGHUP call
// `endProgram` on the UI thread, from whatever event loop runs (a modal box's included). A process
// that exits without returning from main (the toolkit calls exit() when the display connection is
// lost) still runs `cleanup`. Both stop when this object goes. A signal ignored when the program
// started (nohup, a background job) stays ignored.
class ExitPaths {
  public:
    ExitPaths(std::function<void()> endProgram, std::function<void()> cleanup);
    ~ExitPaths();
    ExitPaths(const ExitPaths&) = delete;
    ExitPaths& operator=(const ExitPaths&) = delete;
};
