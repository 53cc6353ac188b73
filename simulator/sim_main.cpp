// corvel-dsp-sim: the simulated unit as its own process, behind a Unix socket.
// Run it, then point the tool at it with --unit=unix:PATH. Stopping it is
// unplugging the unit.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "simulator/sim_server.h"
#include "simulator/sim_unit.h"

namespace {

SimSocketServer* g_server = nullptr;

void OnSignal(int) {
    if (g_server) g_server->Stop();
}

// Exit codes.
constexpr int kExitStopped = 0;
constexpr int kExitSocket = 1;
constexpr int kExitBadOption = 2;
constexpr int kExitFlashRefused = 3;

void Usage(FILE* to) {
    std::fprintf(
        to,
        "usage: corvel-dsp-sim [--socket=PATH] [--model=N] [--firmware=MAJOR.MINOR]\n"
        "                      [--bootloader] [--latency-ms=N] [--restart-ms=N] [--flash=FILE]\n"
        "  --flash=FILE: a regular file holding the flash image (made when missing; a\n"
        "  damaged one is kept as FILE.damaged-N and the flash starts empty).\n"
        "exit codes: 0 stopped, 1 the socket cannot be served, 2 bad option,\n"
        "            3 the flash file is refused (not a regular file, larger than a flash\n"
        "            image, unreadable, or damaged and impossible to keep aside)\n");
}

bool ParseInt(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseFirmware(const std::string& text, int& main, int& sub) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    return ParseInt(text.substr(0, dot).c_str(), 0, 255, main) &&
           ParseInt(text.substr(dot + 1).c_str(), 0, 255, sub);
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath = "/tmp/corvel-dsp.sock";
    SimUnitOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        const char* v = nullptr;
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return kExitStopped;
        } else if ((v = value("--socket="))) {
            socketPath = v;
            ok = !socketPath.empty();
        } else if ((v = value("--model="))) {
            ok = ParseInt(v, 0, 255, options.model);
        } else if ((v = value("--firmware="))) {
            ok = ParseFirmware(v, options.fwMain, options.fwSub);
        } else if (arg == "--bootloader") {
            options.bootloader = true;
        } else if ((v = value("--latency-ms="))) {
            ok = ParseInt(v, 0, 10000, options.latencyMs);
        } else if ((v = value("--restart-ms="))) {
            ok = ParseInt(v, 0, 60000, options.restartMs);
        } else if ((v = value("--flash="))) {
            options.flashFile = v;
            ok = !options.flashFile.empty();
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "corvel-dsp-sim: bad option %s\n", arg.c_str());
            Usage(stderr);
            return kExitBadOption;
        }
    }

    auto unit = std::make_shared<SimUnit>(options);
    switch (unit->FlashLoadResult()) {
        case SimFlashLoad::Refused:
            std::fprintf(stderr, "corvel-dsp-sim: flash file %s refused: %s\n",
                         options.flashFile.c_str(), unit->FlashRefusal().c_str());
            return kExitFlashRefused;
        case SimFlashLoad::Damaged:
            std::fprintf(stderr,
                         "corvel-dsp-sim: flash file %s is damaged, kept as %s; starting with an "
                         "empty flash\n",
                         options.flashFile.c_str(), unit->FlashKeptAside().c_str());
            break;
        case SimFlashLoad::Missing:
            std::fprintf(stderr,
                         "corvel-dsp-sim: no flash file %s yet; starting with an empty flash\n",
                         options.flashFile.c_str());
            break;
        case SimFlashLoad::InMemory:
        case SimFlashLoad::Loaded:
            break;
    }
    SimSocketServer server(unit);
    std::string error;
    if (!server.Listen(socketPath, &error)) {
        std::fprintf(stderr, "corvel-dsp-sim: %s\n", error.c_str());
        return kExitSocket;
    }
    g_server = &server;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("corvel-dsp-sim: unit ready on %s (model %d, firmware %d.%02d%s)\n",
                socketPath.c_str(), options.model, options.fwMain, options.fwSub,
                options.bootloader ? ", boot loader" : "");
    std::fflush(stdout);
    const bool ok = server.Run();
    g_server = nullptr;
    return ok ? kExitStopped : kExitSocket;
}
