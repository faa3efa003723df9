#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a program's command line takes, written once beside the parser that reads it, so that
// --help, the manual page and the shell completion are all made from the same declarations.
namespace quorvel {

struct OptionDoc
{
    QStringList names; // without dashes: "o", "port"
    QString valueName; // empty for a switch
    QString description;
    bool required = false;
};

struct ArgumentDoc
{
    QString name;   // "HOST"
    QString syntax; // how the usage line shows it: "HOST", "[COMMAND]"
    QString description;
};

struct CommandDoc
{
    QString name;
    QString summary; // one line
    QString usage;   // the usage line without "usage: "
    QList<ArgumentDoc> arguments;
    QList<OptionDoc> options;
};

struct ExampleDoc
{
    QString commandLine;
    QString explanation;
};

struct ExitStatusDoc
{
    int code;
    QString meaning;
};

struct ProgramDoc
{
    QString name;               // "quorvelctl"
    QString summary;            // the manual's NAME line: "name - summary"
    QStringList synopsis;       // usage lines without the program's name
    QStringList description;    // paragraphs
    QList<OptionDoc> options;   // the program's own options
    QList<CommandDoc> commands; // subcommands, if it has any
    QList<ExampleDoc> examples;
    QList<ExitStatusDoc> exitStatus;
    QStringList seeAlso; // "quorvelctl(1)"
};

// "-o" or "--port": how an option's name is written on the command line.
QString dashedName(const QString& name);
// "-o, --output FILE": the names and the value, as help texts and manuals list an option.
QString optionLabel(const OptionDoc& option);

} // namespace quorvel
