#pragma once

#include "model/scene_config.h"

// The arguments of `corvel-dspctl response`: one output channel with its
// crossover, EQ bypass flag and bands, within the curve editor's ranges.
struct ResponseRequest {
    OutputChannel channel;  // eqSize is bandCount; bpType follows the sections' orders
    EqBand bands[kMaxBands] = {};
    int bandCount = 0;
    bool help = false;  // --help or -h: the arguments after it were not looked at
};

// argv[0] is the subcommand's name. 0 when `out` holds a whole request (or
// help was asked); otherwise the exit code of a usage error, after one line
// on stderr naming the argument.
int ParseResponseArgs(int argc, char** argv, ResponseRequest& out);
