#include "units/unit_select.h"

#include <cstdlib>
#include <cstring>

#include "device/hidapi_port.h"
#include "device/socket_port.h"
#include "units/sim_port.h"

std::unique_ptr<HidPort> MakeUnitPort(const std::string& spec, const Timing& timing,
                                      std::string* error) {
    auto fail = [&](const std::string& text) -> std::unique_ptr<HidPort> {
        if (error) *error = text;
        return nullptr;
    };
    if (spec == "hid") {
        return std::make_unique<HidapiPort>();
    }
    if (spec == "sim") return std::make_unique<SimPort>(std::make_shared<SimUnit>());
    if (spec.rfind("unix:", 0) == 0) {
        const std::string path = spec.substr(5);
        if (path.empty()) return fail("unix: needs a socket path");
        return std::make_unique<SocketPort>(path, timing);
    }
    return fail("unknown unit '" + spec + "' (use hid, sim or unix:PATH)");
}

std::string UnitSpecFromArgs(int argc, char** argv) {
    std::string spec;
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (std::strncmp(argv[i], "--unit=", 7) == 0)
            spec = argv[i] + 7;
        else if (std::strcmp(argv[i], "--simulate") == 0)
            spec = "sim";
    }
    if (!spec.empty()) return spec;
    const char* env = std::getenv("CORVEL_DSP_UNIT");
    if (env != nullptr && *env != '\0') return env;
    return "hid";
}
