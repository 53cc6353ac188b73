#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/cli_command.h"

namespace {
std::vector<CliCommand>& Commands() {
    static std::vector<CliCommand> commands;
    return commands;
}

void PrintUsage(FILE* to) {
    std::fprintf(to, "usage: corvel-dspctl COMMAND [OPTIONS]\n\ncommands:\n");
    for (const CliCommand& c : Commands()) std::fprintf(to, "  %s\n", c.usage);
}
}  // namespace

bool RegisterCliCommand(const CliCommand& command) {
    Commands().push_back(command);
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const CliCommand& c : Commands()) {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "corvel-dspctl: unknown command '%s'\n", argv[1]);
    return 2;
}
