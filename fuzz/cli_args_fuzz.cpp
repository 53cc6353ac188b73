// corvel-dspctl's arguments: the input is argv, arguments split at NUL
// bytes. They go through the unit selection (--unit=, --simulate and the
// unit spec it names) and the response command's parser; a request the
// parser accepts is computed as the command would. The parser names a bad
// argument on stderr: run with -close_fd_mask=2 (scripts/fuzz does).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/response_args.h"
#include "curves/response.h"
#include "units/unit_select.h"

namespace {

constexpr size_t kMaxArgs = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"response"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < kMaxArgs; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    if (!current.empty() && args.size() < kMaxArgs) args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = int(args.size());

    // Only the unit selection is parsed: a "sim" or "unix:" port is made, none opened.
    const std::string spec = UnitSpecFromArgs(argc, argv.data());
    if (spec != "hid") {
        std::string error;
        MakeUnitPort(spec, Timing{}, &error);
    }

    ResponseRequest request;
    if (ParseResponseArgs(argc, argv.data(), request) == 0 && !request.help) {
        double freq[kCurvePoints];
        double db[kCurvePoints];
        ComputeChannelCurve(request.channel, std::span<const EqBand>(request.bands, kMaxBands),
                            freq, db);
    }
    return 0;
}
