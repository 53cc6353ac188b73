// corvel-dspctl response: one output channel's 512-point curve, computed by the
// same function whose result the curve editor draws.
//
// A channel given no --band has no bands in use (eqSize 0); its curve is its
// crossover alone, as the editor shows such a channel.

#include <cstdio>
#include <span>

#include "cli/cli_command.h"
#include "cli/response_args.h"
#include "curves/response.h"
#include "model/scene_config.h"

namespace {

constexpr const char* kResponseUsage =
    "response [--hp TYPE:ORDER:FREQ] [--lp TYPE:ORDER:FREQ] [--band FREQ:Q:GAIN]... [--bypass-eq]\n"
    "      one output channel's curve as the curve editor draws it: 512 lines \"Hz dB\".\n"
    "      TYPE 0 fixed second order, 1 Butterworth, 2 Linkwitz-Riley (an odd order counts as the "
    "next even one),\n"
    "      3 Bessel; ORDER 1-8, 0 off; FREQ 20-20000; Q 0.404-28.852; GAIN -18..+12 dB;\n"
    "      up to 31 bands, all enabled (none: the crossover alone); --bypass-eq: the EQ\n"
    "      bypass flag. Exit codes: 0 printed, 2 bad arguments";

int RunResponse(int argc, char** argv) {
    ResponseRequest request;
    if (int rc = ParseResponseArgs(argc, argv, request)) return rc;
    if (request.help) {
        std::printf("usage: corvel-dspctl %s\n", kResponseUsage);
        return 0;
    }

    double freq[kCurvePoints];
    double db[kCurvePoints];
    ComputeChannelCurve(request.channel, std::span<const EqBand>(request.bands, kMaxBands), freq,
                        db);
    for (int i = 0; i < kCurvePoints; ++i) std::printf("%.6f %.6f\n", freq[i], db[i]);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

CORVEL_CLI_COMMAND(response, "response", kResponseUsage, RunResponse);
