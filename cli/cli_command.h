#pragma once

// corvel-dspctl's subcommands register themselves here, one file each.
struct CliCommand {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

bool RegisterCliCommand(const CliCommand& command);

#define CORVEL_CLI_COMMAND(ident, name, usage, fn) \
    static const bool ident##_registered = RegisterCliCommand(CliCommand{name, usage, fn})
