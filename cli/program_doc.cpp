/*
 * Builds the ProgramDoc for quorvelctl: name, summary, synopsis, description, global options, one
 * section per command, examples, exit statuses and related pages. The command sections are not
 * written here but collected from each command's own declare function, so the documented options
 * are the same ones its parser takes. The rest is fixed text, and the examples and exit statuses
 * have to be kept true to what the commands actually do.
 */
#include "cli/program_doc.h"

#include "cli/commands.h"

namespace quorvel::cli {
namespace {

// For each entry of commands(), in that order, a new CommandParser is filled by the command's
// declare function and then asked for its doc, along with the command's summary.
QList<CommandDoc> commandDocs()
{
    QList<CommandDoc> docs;
    for (const Command& command : commands()) {
        // Command holds its name and summary as Latin-1 C strings, so both are converted here.
        CommandParser parser(QString::fromLatin1(command.name));
        command.declare(parser);
        docs << parser.doc(QString::fromLatin1(command.summary));
    }
    return docs;
}

} // namespace

ProgramDoc quorvelctlDoc()
{
    ProgramDoc doc;
    doc.name = QStringLiteral("quorvelctl");
    doc.summary = QStringLiteral("find, read, write and back up Quorvel Ethernet I/O modules");
    // Two synopsis lines: the form with a command, and the program-wide help and version flags
    // used on their own.
    doc.synopsis = {QStringLiteral("COMMAND [ARGUMENTS] [OPTIONS]"),
                    QStringLiteral("-h | --help | -v | --version")};
    doc.description = {
        QStringLiteral("quorvelctl does from the command line what quorvel-utility does in its "
                       "window, for Quorvel Ethernet digital I/O modules on the LAN (UDP port "
                       "2424): it finds them, reads their 64-word configuration EEPROM, writes "
                       "the settings of a configuration file (.cfg) to one module or to many at "
                       "once, each word read back, backs up every module, programs the MAC "
                       "address and resets modules."),
        QStringLiteral("Options take a value as the next word (--port 2424) or after = "
                       "(--port=2424); single-dash words are short options, so -oFILE is -o "
                       "FILE. The last of a repeated option counts, and after -- every word is "
                       "an argument."),
        QStringLiteral("A write sends the write disable to its module in every case. A file or "
                       "value that cannot be used is refused before anything is sent."),
    };
    // Only -h and -v belong to the program as a whole; each command's options appear in that
    // command's own section.
    doc.options = {
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("show the commands")},
        {{QStringLiteral("v"), QStringLiteral("version")}, {}, QStringLiteral("show the version")},
    };
    doc.commands = commandDocs();
    // Each pair is a complete command line and one sentence on what it does. The mac-pool range
    // 02:C4:7E:10:00:00 to 02:C4:7E:10:0F:FF spans 0x1000 = 4096 addresses, as its sentence says.
    doc.examples = {
        {QStringLiteral("quorvelctl discover"),
         QStringLiteral("Lists the modules that answer on the LAN.")},
        {QStringLiteral("quorvelctl discover --broadcast 192.168.2.255"),
         QStringLiteral("Looks for modules on another subnet.")},
        {QStringLiteral("quorvelctl read 192.168.1.20 -o module.cfg"),
         QStringLiteral("Prints the module's 64 words and saves its settings to module.cfg.")},
        {QStringLiteral("quorvelctl show module.cfg"),
         QStringLiteral("Prints the settings the file holds.")},
        {QStringLiteral("quorvelctl write 192.168.1.20 module.cfg --changed-only"),
         QStringLiteral("Writes only the words of the file's settings that differ from the "
                        "module's.")},
        {QStringLiteral("quorvelctl write --hosts @modules.txt module.cfg"),
         QStringLiteral("Writes the same settings to every module listed in modules.txt, one "
                        "address a line.")},
        {QStringLiteral("quorvelctl backup --out-dir backups"),
         QStringLiteral("Saves MAC.cfg and MAC.img of every module that answers into the "
                        "folder backups.")},
        {QStringLiteral("quorvelctl program-mac 192.168.1.20 01:2A"),
         QStringLiteral("Gives a module that still has the default MAC address the address "
                        "02:C4:7E:02:01:2A.")},
        {QStringLiteral("quorvelctl reboot 192.168.1.20"),
         QStringLiteral("Resets the module so that its new settings take effect.")},
        {QStringLiteral("quorvelctl get 192.168.1.20 autoscan"),
         QStringLiteral("Prints the module's AutoScan settings by name, one name = value a "
                        "line.")},
        {QStringLiteral("quorvelctl set 192.168.1.20 autoscan.enabled=on autoscan.period=250"),
         QStringLiteral("Turns AutoScan on with a period of 250 ms, writing only the words that "
                        "change.")},
        {QStringLiteral("quorvelctl diff 192.168.1.20 192.168.1.21"),
         QStringLiteral("Lists the settings in which two modules differ; exit status 1 if "
                        "any.")},
        {QStringLiteral("quorvelctl verify 192.168.1.20 module.cfg"),
         QStringLiteral("Checks that the module holds the file's settings, with a one-line "
                        "verdict.")},
        {QStringLiteral("quorvelctl mac-pool init pool.txt 02:C4:7E:10:00:00 02:C4:7E:10:0F:FF"),
         QStringLiteral("Makes a pool of 4096 MAC addresses for new modules.")},
        {QStringLiteral("quorvelctl commission --settings golden.cfg --mac-pool pool.txt "
                        "--record record.csv --watch"),
         QStringLiteral("Gives each new module that is plugged in a MAC from the pool and the "
                        "golden settings, checks and resets it and adds a row to record.csv, "
                        "until Ctrl+C.")},
    };
    // Status 2 is the value InputChecks::refused() and usageError() return when input is refused
    // before anything is sent.
    doc.exitStatus = {
        {0, QStringLiteral("success")},
        {1, QStringLiteral("a module operation failed: no answer, a word the module did not "
                           "keep, a file that could not be saved")},
        {2, QStringLiteral("bad usage or input, found before anything was sent")},
    };
    // Related programs are given as manual pages, each with its section number.
    doc.seeAlso = {QStringLiteral("quorvel-utility(1)"), QStringLiteral("quorvel-sim(1)")};
    return doc;
}

} // namespace quorvel::cli
