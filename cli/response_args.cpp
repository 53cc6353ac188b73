#include "cli/response_args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitUsage = 2;

// The editor's ranges (model/scene_config.h) and the crossover's limits.
constexpr int kMaxType = FILTER_BESSEL;
constexpr int kMaxSlope = 8;

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return fields;
}

// Whole decimal integer, optional sign, nothing else.
bool ParseInt(const std::string& text, int& out) {
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    }
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v < -1000000000L || v > 1000000000L) return false;
    out = static_cast<int>(v);
    return true;
}

// Plain decimal real (digits, one point, optional exponent); no hex, inf or nan.
bool ParseReal(const std::string& text, double& out) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' &&
            c != 'e' && c != 'E') {
            return false;
        }
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// One line on stderr naming the argument; the exit code of a usage error.
int Fail(const char* argument, const char* what, const std::string& value) {
    if (value.empty() || value == argument) {
        std::fprintf(stderr, "corvel-dspctl response: %s: %s\n", argument, what);
    } else {
        std::fprintf(stderr, "corvel-dspctl response: %s '%s': %s\n", argument, value.c_str(),
                     what);
    }
    return kExitUsage;
}

// TYPE:ORDER:FREQ -> section; returns 0 or the exit code after the message.
int ParseSection(const char* argument, const std::string& value, FilterSection& out) {
    const std::vector<std::string> f = SplitFields(value);
    if (f.size() != 3) return Fail(argument, "expected TYPE:ORDER:FREQ", value);
    int type = 0;
    int order = 0;
    int freq = 0;
    if (!ParseInt(f[0], type) || type < 0 || type > kMaxType) {
        return Fail(argument, "type must be 0-3", value);
    }
    if (!ParseInt(f[1], order) || order < 0 || order > kMaxSlope) {
        return Fail(argument, "order must be 0-8 (0 = off)", value);
    }
    if (!ParseInt(f[2], freq) || freq < kFreqMinHz || freq > kFreqMaxHz) {
        return Fail(argument, "frequency must be a whole number of Hz in 20-20000", value);
    }
    out.fs = freq;
    out.type = type;
    out.slope = order;
    out.bypass = order == 0 ? 1 : 0;
    return 0;
}

// FREQ:Q:GAIN -> enabled band.
int ParseBand(const std::string& value, EqBand& out) {
    const std::vector<std::string> f = SplitFields(value);
    if (f.size() != 3) return Fail("--band", "expected FREQ:Q:GAIN", value);
    int freq = 0;
    double q = 0.0;
    double gain = 0.0;
    if (!ParseInt(f[0], freq) || freq < kFreqMinHz || freq > kFreqMaxHz) {
        return Fail("--band", "frequency must be a whole number of Hz in 20-20000", value);
    }
    if (!ParseReal(f[1], q) || q < kQMin || q > kQMax) {
        return Fail("--band", "Q must be 0.404-28.852", value);
    }
    if (!ParseReal(f[2], gain) || gain < kBandGainMinDb || gain > kBandGainMaxDb) {
        return Fail("--band", "gain must be -18 to +12 dB", value);
    }
    out.freq = freq;
    out.Q = static_cast<float>(q);
    out.gain = static_cast<float>(gain);
    out.enable = 1;
    return 0;
}

// "--name VALUE" or "--name=VALUE"; false when argv[i] is not that option.
bool TakeValue(int argc, char** argv, int& i, const char* name, std::string& value, bool& missing) {
    const size_t len = std::strlen(name);
    if (std::strncmp(argv[i], name, len) != 0) return false;
    if (argv[i][len] == '=') {
        value = argv[i] + len + 1;
        return true;
    }
    if (argv[i][len] != '\0') return false;
    if (i + 1 >= argc) {
        missing = true;
        return true;
    }
    value = argv[++i];
    return true;
}

}  // namespace

int ParseResponseArgs(int argc, char** argv, ResponseRequest& out) {
    out = ResponseRequest{};
    OutputChannel& channel = out.channel;
    channel.bypass = 0;  // EQ active unless --bypass-eq
    channel.crossover.hp = FilterSection{kFreqMinHz, FILTER_BUTTERWORTH, 0, 1};
    channel.crossover.lp = FilterSection{kFreqMaxHz, FILTER_BUTTERWORTH, 0, 1};
    EqBand* bands = out.bands;
    int& bandCount = out.bandCount;

    for (int i = 1; i < argc; ++i) {
        std::string value;
        bool missing = false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            out.help = true;
            return 0;
        } else if (std::strcmp(argv[i], "--bypass-eq") == 0) {
            channel.bypass = 1;
        } else if (TakeValue(argc, argv, i, "--hp", value, missing)) {
            if (missing) return Fail("--hp", "expected TYPE:ORDER:FREQ", "");
            if (int rc = ParseSection("--hp", value, channel.crossover.hp)) return rc;
        } else if (TakeValue(argc, argv, i, "--lp", value, missing)) {
            if (missing) return Fail("--lp", "expected TYPE:ORDER:FREQ", "");
            if (int rc = ParseSection("--lp", value, channel.crossover.lp)) return rc;
        } else if (TakeValue(argc, argv, i, "--band", value, missing)) {
            if (missing) return Fail("--band", "expected FREQ:Q:GAIN", "");
            if (bandCount == kMaxBands) return Fail("--band", "at most 31 bands", value);
            if (int rc = ParseBand(value, bands[bandCount])) return rc;
            ++bandCount;
        } else {
            return Fail(argv[i], "unknown argument", "");
        }
    }

    // The editor keeps the high-pass corner at or below the low-pass corner.
    const FilterSection& hp = channel.crossover.hp;
    const FilterSection& lp = channel.crossover.lp;
    if (hp.fs > lp.fs) {
        return Fail("--hp", "high-pass corner is above the low-pass corner",
                    std::to_string(hp.fs) + " > " + std::to_string(lp.fs));
    }
    channel.crossover.bpType = (hp.slope != 0 ? 1 : 0) | (lp.slope != 0 ? 2 : 0);
    channel.eqSize = bandCount;
    return 0;
}
