// What the manual page says about quorvel-utility beyond its options.
#include "app/command_line.h"

namespace quorvel {

// Fills the manual page's fields for the window program. Only the option list is taken from
// elsewhere, from utilityOptions(); the text, examples and exit statuses are all written here.
ProgramDoc utilityDoc()
{
    ProgramDoc doc;
    doc.name = QStringLiteral("quorvel-utility");
    doc.summary = QStringLiteral("find, read, edit and program Quorvel Ethernet I/O modules");
    // The trailing ellipsis marks --broadcast as repeatable. Per the description, any --broadcast
    // given replaces the default discovery targets.
    doc.synopsis = {QStringLiteral("[--broadcast ADDR]... [--port N]")};
    doc.description = {
        QStringLiteral(
            "quorvel-utility is the Quorvel Test and Programming Utility, a window for setting up "
            "Quorvel Ethernet digital I/O modules (24 lines in three 8-bit ports, UDP port 2424). "
            "At start-up it finds the modules that answer on the LAN and lists them, each with "
            "its address, MAC address and version; the module chosen in the list is read."),
        QStringLiteral(
            "Its pages edit the power-up port settings, AutoScan and the fixed IP address. The "
            "settings are written back word by word, each word read back; the Module menu also "
            "programs the MAC address of a module that still has the default one, writes the "
            "settings shown to every listed module at once, finds a module by its address when "
            "broadcasts do not reach it, and resets modules so that new settings take effect. "
            "The File menu saves the settings to a .cfg file and loads them again."),
        QStringLiteral("Discovery goes to 255.255.255.255 and to the broadcast address of every "
                       "network card, or to each --broadcast address given. Writes, MAC "
                       "programming and resets only ever go to the module chosen in the list."),
        QStringLiteral("The toolkit's own options (-platform, -display, -style, -geometry and "
                       "the others) are passed to it."),
    };
    doc.options = utilityOptions();
    // Each example pairs a command line with what it does. The third must give the simulator and
    // the utility the same --port, since discovery goes to that port.
    doc.examples = {
        {QStringLiteral("quorvel-utility"),
         QStringLiteral("Finds the modules on every network card's subnet.")},
        {QStringLiteral("quorvel-utility --broadcast 192.168.2.255"),
         QStringLiteral("Finds the modules of another subnet through its broadcast address.")},
        {QStringLiteral("quorvel-utility --broadcast 127.255.255.255 --port 5000"),
         QStringLiteral("Finds modules simulated by quorvel-sim --modules 3 --port 5000.")},
    };
    // Pairs of an exit status and the cases that lead to it, in rising order.
    doc.exitStatus = {
        {0, QStringLiteral("the window was closed, or help or the version was shown")},
        {2, QStringLiteral("bad usage: an unknown option or a value that cannot be used")},
    };
    // Related pages in the usual name(section) form.
    doc.seeAlso = {QStringLiteral("quorvelctl(1)"), QStringLiteral("quorvel-sim(1)")};
    return doc;
}

} // namespace quorvel
