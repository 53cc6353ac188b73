#pragma once

#include <cstdio>
#include <string>

// One line of progress for a long run with the unit. On a terminal a bar
// redrawn in place ("pushing [#######.....]  812/1734"); otherwise a plain
// line at every tenth of the way ("pushing 174/1734 (10%)"), so that logs stay
// short. The last line shows total/total once the run got there.
class ProgressLine {
  public:
    // A bar when `to` is a terminal.
    ProgressLine(FILE* to, std::string label);

    void Step(int done, int total);
    // Ends a bar's line, so that what follows starts on a line of its own.
    void End();
    // The total the run last reported; 0 before its first step.
    int total() const { return total_; }

  private:
    FILE* to_;
    std::string label_;
    bool terminal_;
    bool drawn_ = false;
    int tenth_ = 0;  // the last tenth printed as a plain line
    int total_ = 0;
};
