#pragma once

#include <QStringList>

// Each subcommand takes its own arguments (the words after its name) and returns the exit code:
// 0 success, 1 the module operation failed, 2 bad usage or input.
namespace quorvel::cli {

int runDiscover(const QStringList& args);
int runRead(const QStringList& args);
int runShow(const QStringList& args);

} // namespace quorvel::cli
