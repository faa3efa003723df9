#pragma once

#include "cli/command_parser.h"

#include <span>

// quorvelctl's subcommands. Each declares its arguments and options, and its run function gets
// them parsed (help and words that do not fit are dealt with before) and returns the exit code:
// 0 success, 1 the module operation failed, 2 bad usage or input.
namespace quorvel::cli {

struct Command
{
    const char* name;
    const char* summary; // one line, for the command list and the help
    void (*declare)(CommandParser& parser);
    int (*run)(const Invocation& invocation);
};

// Every subcommand, in the order the command list shows them (command_table.cpp).
std::span<const Command> commands();

void declareDiscover(CommandParser& parser);
int runDiscover(const Invocation& invocation);
void declareRead(CommandParser& parser);
int runRead(const Invocation& invocation);
void declareShow(CommandParser& parser);
int runShow(const Invocation& invocation);
void declareWrite(CommandParser& parser);
int runWrite(const Invocation& invocation);
void declareBackup(CommandParser& parser);
int runBackup(const Invocation& invocation);
void declareProgramMac(CommandParser& parser);
int runProgramMac(const Invocation& invocation);
void declareReboot(CommandParser& parser);
int runReboot(const Invocation& invocation);
void declareGet(CommandParser& parser);
int runGet(const Invocation& invocation);
void declareSet(CommandParser& parser);
int runSet(const Invocation& invocation);
void declareDiff(CommandParser& parser);
int runDiff(const Invocation& invocation);
void declareVerify(CommandParser& parser);
int runVerify(const Invocation& invocation);
void declareMacPool(CommandParser& parser);
int runMacPool(const Invocation& invocation);
void declareCommission(CommandParser& parser);
int runCommission(const Invocation& invocation);
void declareHelp(CommandParser& parser);
int runHelp(const Invocation& invocation);

} // namespace quorvel::cli
