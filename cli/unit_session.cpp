#include "cli/unit_session.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "units/unit_select.h"

int ParseFileArguments(const char* command, const char* usage, int argc, char** argv,
                       std::string& path, const std::function<bool(const char*)>& option) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: corvel-dspctl %s\n", usage);
            return kExitOk;
        }
        if (std::strncmp(argv[i], "--unit=", 7) == 0) continue;
        if (argv[i][0] == '-' && option && option(argv[i])) continue;
        if (argv[i][0] == '-' || !path.empty()) {
            std::fprintf(stderr, "corvel-dspctl %s: unexpected argument '%s'\n", command, argv[i]);
            return kExitBadArguments;
        }
        path = argv[i];
    }
    if (path.empty()) {
        std::fprintf(stderr, "corvel-dspctl %s: no file given\nusage: corvel-dspctl %s\n", command,
                     usage);
        return kExitBadArguments;
    }
    return -1;
}

std::unique_ptr<DeviceLink> OpenUnit(const char* command, int argc, char** argv, Sink sink,
                                     const Timing& timing, int* exitCode) {
    const std::string spec = UnitSpecFromArgs(argc, argv);
    std::string error;
    std::unique_ptr<HidPort> port = MakeUnitPort(spec, timing, &error);
    if (!port) {
        std::fprintf(stderr, "corvel-dspctl %s: %s\n", command, error.c_str());
        *exitCode = kExitBadArguments;
        return nullptr;
    }
    auto link = std::make_unique<DeviceLink>(std::move(port), std::move(sink), timing);
    if (!link->OpenHIDDevice()) {
        std::fprintf(stderr, "corvel-dspctl %s: no unit found (%s)\n", command, spec.c_str());
        *exitCode = kExitNoUnit;
        return nullptr;
    }
    *exitCode = kExitOk;
    return link;
}

int SayHandshakeRefusal(const char* command, const HandshakeReport& hs, const DeviceLink& link) {
    switch (hs.outcome) {
        case HandshakeOutcome::Ok:
            break;
        case HandshakeOutcome::NoAnswer:
            std::fprintf(stderr, "corvel-dspctl %s: the unit did not answer the handshake\n",
                         command);
            break;
        case HandshakeOutcome::BootLoader:
            std::fprintf(stderr, "corvel-dspctl %s: the unit is in boot-loader mode\n", command);
            break;
        case HandshakeOutcome::OtherModel:
            std::fprintf(stderr, "corvel-dspctl %s: the unit is model %d, not %d\n", command,
                         hs.model, int(link.pc_model_id));
            break;
    }
    return HandshakeExitCode(hs.outcome);
}

int ConnectUnit(const char* command, int argc, char** argv, Sink sink, const Timing& timing,
                std::unique_ptr<DeviceLink>& link, HandshakeReport* handshake) {
    auto watch = std::make_shared<HandshakeWatch>();
    Sink watched = [watch, sink = std::move(sink)](Posted p) {
        watch->Observe(p);
        if (sink) sink(std::move(p));
    };
    int code = kExitOk;
    link = OpenUnit(command, argc, argv, std::move(watched), timing, &code);
    if (!link) return code;
    link->DisableQueue();
    const HandshakeReport hs = RunHandshake(*link, *watch);
    if (handshake) *handshake = hs;
    // A failed exchange closes the link: the unit went away under the handshake.
    if (hs.outcome == HandshakeOutcome::NoAnswer && !link->IsConnected()) {
        std::fprintf(stderr, "corvel-dspctl %s: the unit went away\n", command);
        code = kExitNoUnit;
    } else {
        code = SayHandshakeRefusal(command, hs, *link);
    }
    if (code != kExitOk) link->CloseHIDDevice(true);
    return code;
}
