/*
 * Handles the mac-pool subcommand, which makes a pool file for a range of MAC addresses or prints
 * what a pool file holds. runMacPool reads the action word and passes the whole argument list to
 * initPool or showPool. Those two check how many words follow the action. mac_pool checks the
 * range, creates the file and loads it; these functions turn its results into messages and exit
 * codes: 2 for a wrong command line or a pool that cannot be used, 1 when creating the file fails,
 * 0 on success.
 */
#include "cli/commands.h"
#include "operations/mac_pool.h"
#include "operations/settings_write.h"

#include <QFileInfo>
#include <QTextStream>

namespace quorvel::cli {

namespace {

// args still holds the action word at 0, so the four words are init, POOL, FIRST and LAST; when a
// MAC text is bad, the first bad one is named.
int initPool(const Invocation& invocation, const QStringList& args)
{
    QTextStream& err = invocation.err;
    if (args.size() != 4)
        return invocation.usageError(QStringLiteral("init needs POOL FIRST LAST"));
    const QString& path = args.at(1);
    const auto first = parseMacText(args.at(2));
    const auto last = parseMacText(args.at(3));
    for (int i : {2, 3})
        if (!parseMacText(args.at(i))) {
            err << "quorvelctl mac-pool: \"" << args.at(i)
                << "\" is no MAC address; write six hexadecimal octets like 02:C4:7E:10:00:00\n";
            return 2;
        }
    // The range is checked before the file system is touched, so a bad range never leaves a file
    // behind.
    const QString problem = mac_pool::rangeProblem(*first, *last);
    if (!problem.isEmpty()) {
        err << "quorvelctl mac-pool: " << problem << ". No pool was made.\n";
        return 2;
    }
    // QFileInfo::exists follows a symbolic link, so a link that points nowhere reads as absent;
    // isSymLink refuses such a link as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        err << "quorvelctl mac-pool: " << path
            << " exists already; a pool is made only once, so that no MAC it handed out can be "
               "handed out again. Give a new file name.\n";
        return 2;
    }
    // Only a failure to create the file gives 1; each refusal above gives 2.
    const PoolResult made = mac_pool::create(path, *first, *last);
    if (!made.ok) {
        err << "quorvelctl mac-pool: " << made.problem << "\n";
        return 1;
    }
    invocation.out << path << ": a pool of " << made.contents.left() << " MAC addresses, "
                   << macText(*first) << " to " << macText(*last) << "\n";
    return 0;
}

int showPool(const Invocation& invocation, const QStringList& args)
{
    QTextStream& out = invocation.out;
    if (args.size() != 2)
        return invocation.usageError(QStringLiteral("show needs POOL alone"));
    const PoolResult pool = mac_pool::load(args.at(1));
    if (!pool.ok) {
        invocation.err << "quorvelctl mac-pool: " << pool.problem << "\n";
        return 2;
    }
    const PoolContents& c = pool.contents;
    const auto next = c.next();
    // The count includes both ends: 02:C4:7E:10:00:00 to 02:C4:7E:10:0F:FF gives 0x0FFF + 1 = 4096
    // addresses.
    out << "range  " << macText(c.first) << " to " << macText(c.last) << " ("
        << macNumber(c.last) - macNumber(c.first) + 1 << " addresses)\n";
    out << "left   " << c.left() << "\n";
    out << "next   " << (next ? macText(*next) : QStringLiteral("none: the pool is used up"))
        << "\n";
    out << "issued " << c.entries.size() << "\n";
    // One row per issued MAC, with state and address padded to 11 and 15 columns so the rows line
    // up; an empty fixed IP prints as a dash.
    for (const PoolEntry& e : c.entries)
        out << "  " << macText(e.mac) << "  " << poolStateName(e.state).leftJustified(11) << " "
            << e.time << "  " << e.address.leftJustified(15) << "  "
            << (e.fixedIp.isEmpty() ? QStringLiteral("-") : e.fixedIp) << "\n";
    return 0;
}

} // namespace

void declareMacPool(CommandParser& parser)
{
    parser.addPositionalArgument(
        QStringLiteral("ACTION"),
        QStringLiteral("init: make the pool file POOL for the MACs FIRST to LAST (refused when "
                       "the range is backwards or holds a multicast or the default MAC, or POOL "
                       "exists); show: print the range, how many are left, the next one and "
                       "every MAC handed out with what became of its module"),
        QStringLiteral("init|show"));
    parser.addPositionalArgument(QStringLiteral("POOL"), QStringLiteral("the pool file"));
    parser.addPositionalArgument(QStringLiteral("FIRST LAST"),
                                 QStringLiteral("with init: the range, e.g. 02:C4:7E:10:00:00 "
                                                "02:C4:7E:10:0F:FF"),
                                 QStringLiteral("[FIRST LAST]"));
}

// Only the action word is checked here; initPool and showPool check the count of words after it.
int runMacPool(const Invocation& invocation)
{
    const QStringList args = invocation.options().positionalArguments();
    if (args.isEmpty())
        return invocation.usageError(QStringLiteral("give init or show"));
    if (args.at(0) == QStringLiteral("init"))
        return initPool(invocation, args);
    if (args.at(0) == QStringLiteral("show"))
        return showPool(invocation, args);
    return invocation.usageError(
        QStringLiteral("unknown action \"%1\": give init or show").arg(args.at(0)));
}

} // namespace quorvel::cli
