/*
 * Turns the simulator's command-line arguments into a CommandLine of options, or help, version or
 * an error. simulatorOptions() is the one list from which the parser, the help table and the names
 * for unknown-option hints are all built. parseCommandLine() deals with parse errors, help,
 * version and stray arguments first. It then reads numbers, addresses and probabilities through
 * Parsed's range-checked helpers, and after them the repeatable options that name a module, which
 * need the final module count. The first failure stops parsing and leaves its text in
 * result.error; validateOptions() has the last word.
 */
#include "sim/command_line.h"

#include "link/datagrams.h"
#include "util/help_text.h"

#include <QCommandLineParser>

#include <limits>
#include <optional>

namespace quorvel::sim {
namespace {

// Pairs the parser with the first error. Each helper returns true for an absent option, leaving
// the default in *out, so the helpers chain with && and the first failure ends the chain with its
// text in error.
struct Parsed
{
    QCommandLineParser parser;
    QString error;

    // Both a non-number and an out-of-range number fail. "--port 70000" with 0 to 65535 gives
    // "--port takes a whole number from 0 to 65535".
    bool integer(const QString& name, qint64 min, qint64 max, qint64* out)
    {
        if (!parser.isSet(name))
            return true;
        bool ok = false;
        const qint64 v = parser.value(name).toLongLong(&ok);
        if (!ok || v < min || v > max)
            return fail(QStringLiteral("--%1 takes a whole number from %2 to %3")
                            .arg(name)
                            .arg(min)
                            .arg(max));
        *out = v;
        return true;
    }

    bool probability(const QString& name, double* out)
    {
        if (!parser.isSet(name))
            return true;
        bool ok = false;
        const double v = parser.value(name).toDouble(&ok);
        // Written as a negation so that a NaN, which fails every comparison, is rejected too.
        if (!ok || !(v >= 0 && v <= 1))
            return fail(QStringLiteral("--%1 takes a probability from 0 to 1").arg(name));
        *out = v;
        return true;
    }

    bool address(const QString& name, QHostAddress* out)
    {
        if (!parser.isSet(name))
            return true;
        QHostAddress a;
        // A valid IPv6 address such as ::1 is rejected as well.
        if (!a.setAddress(parser.value(name)) || a.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("--%1 takes an IPv4 address").arg(name));
        *out = a;
        return true;
    }

    bool fail(const QString& text)
    {
        error = text;
        return false;
    }
};

// "[I:]KIND:N": module I, or every module, loses the Nth datagram of KIND.
std::optional<SimulatorOptions::Drop> parseDrop(const QString& value, int modules)
{
    // "1:read:3" gives module 1, kind read and nth 3. "read:3" leaves module at Drop's default.
    // One part, or four, is rejected.
    const QStringList parts = value.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    SimulatorOptions::Drop drop;
    bool ok = true;
    if (parts.size() == 3)
        drop.module = parts.at(0).toInt(&ok);
    // ok changes only with three parts, so this checks the index given; an explicit -1 passes as
    // well.
    if (!ok || drop.module < -1 || drop.module >= modules)
        return std::nullopt;
    const QString kind = parts.at(parts.size() - 2);
    bool known = false;
    // Tries every kind from Discovery up to, but not including, Other, by its name; Other itself
    // cannot be chosen.
    for (int k = int(DatagramKind::Discovery); k < int(DatagramKind::Other); ++k) {
        if (kindName(DatagramKind(k)) == kind) {
            drop.kind = DatagramKind(k);
            known = true;
        }
    }
    drop.nth = parts.constLast().toInt(&ok);
    // A count of 0 ("read:0") or a non-number is rejected.
    if (!known || !ok || drop.nth < 1)
        return std::nullopt;
    return drop;
}

// --arrive-after [I:]S and --gone-after-reset I.
bool parseCommissionBench(const QCommandLineParser& parser, SimulatorOptions* o, QString* error)
{
    // "2:1.5" gives module 2 after 1500 ms. "30" gives -1, every module, after 30000 ms. Three
    // parts are rejected.
    for (const QString& value : parser.values(QStringLiteral("arrive-after"))) {
        const QStringList parts = value.split(u':');
        bool okModule = true;
        bool okSeconds = false;
        const int module = parts.size() == 2 ? parts.at(0).toInt(&okModule) : -1;
        const double seconds = parts.constLast().toDouble(&okSeconds);
        // The negated range check also rejects a NaN. 3600 s becomes 3600000 ms, well within int.
        if (parts.size() > 2 || !okModule || !okSeconds || module < -1 || module >= o->modules ||
            !(seconds >= 0 && seconds <= 3600)) {
            *error = QStringLiteral("--arrive-after takes seconds from 0 to 3600, with the "
                                    "index of a module from 0 and a colon before it");
            return false;
        }
        o->arriveAfterMs.append({module, static_cast<int>(seconds * 1000)});
    }
    for (const QString& value : parser.values(QStringLiteral("gone-after-reset"))) {
        bool okModule = false;
        const int module = value.toInt(&okModule);
        // Unlike --arrive-after, an index is required here and -1 is rejected.
        if (!okModule || module < 0 || module >= o->modules) {
            *error = QStringLiteral("--gone-after-reset takes the index of a module, from 0 "
                                    "to %1")
                         .arg(o->modules - 1);
            return false;
        }
        o->goneAfterReset.append(module);
    }
    return true;
}

} // namespace

// Every option, in the order the help and the manual show them; the parser is made from it.
QList<OptionDoc> simulatorOptions()
{
    // Each simulator option has one long name and a value name; help and version, built below,
    // carry a short name and no value.
    const auto option = [](const char* name, const char* value, const QString& description) {
        return OptionDoc{{QString::fromLatin1(name)}, QString::fromLatin1(value), description};
    };
    return {
        option("modules", "N",
               QStringLiteral("number of modules, 1 to %1 (default 1)").arg(MaxModules)),
        option("first-address", "ADDR",
               QStringLiteral("address of the first module, 127.x.x.x (default 127.0.0.2); the "
                              "others follow at consecutive addresses")),
        option("port", "P",
               QStringLiteral("UDP port of every module, 0 picks a free one (default %1)")
                   .arg(datagrams::ModulePort)),
        option("broadcast", "ADDR",
               QStringLiteral("loopback broadcast address (default 127.255.255.255)")),
        option("state-dir", "DIR", QStringLiteral("keep each module's EEPROM in DIR between runs")),
        option("log", "FILE", QStringLiteral("append every datagram in and out to FILE")),
        option("loss", "P", QStringLiteral("lose a command or its reply with probability P")),
        option("duplicate", "P", QStringLiteral("send a reply twice with probability P")),
        option("delay-ms", "MS", QStringLiteral("delay each reply by a random 0..MS ms")),
        option("seed", "S", QStringLiteral("seed of the fault generator (default 1)")),
        option("write-cycle-ms", "MS",
               QStringLiteral("silence after each stored word (default 50)")),
        option("refuse-word", "[I:]W",
               QStringLiteral("module I (from 0; every module without I) keeps no write to word "
                              "W, so its read-back shows the old value")),
        option("silent-module", "I", QStringLiteral("module I answers nothing")),
        option("drop", "[I:]KIND:N",
               QStringLiteral("module I (every module without I) loses the Nth datagram of KIND "
                              "it receives (write-enable, write-disable, write, read, "
                              "discovery, ...), whatever --loss does")),
        option("new-modules", "N",
               QStringLiteral("the first N modules start with the default MAC")),
        option("arrive-after", "[I:]S",
               QStringLiteral("module I (every module without I) answers nothing until S "
                              "seconds after the start, as if plugged in")),
        option("reset-ms", "MS",
               QStringLiteral("silence of a module after a reset (default 1000)")),
        option("gone-after-reset", "I",
               QStringLiteral("module I never answers again after a reset")),
        OptionDoc{
            {QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("show this text")},
        OptionDoc{{QStringLiteral("v"), QStringLiteral("version")},
                  {},
                  QStringLiteral("show the program's version")},
    };
}

// One row per option, label and description, laid out by helpTable in the order of
// simulatorOptions().
QString usageText()
{
    QList<std::pair<QString, QString>> rows;
    for (const OptionDoc& option : simulatorOptions())
        rows.append({optionLabel(option), option.description});
    return QStringLiteral("Usage: quorvel-sim [options]\n"
                          "Simulates Quorvel I/O modules on the loopback network.\n\n") +
           helpTable(rows) +
           QStringLiteral("\nPrints \"listening on ADDRESSES port P\" once ready; stops on "
                          "SIGINT or SIGTERM.\n");
}

QString usageHint()
{
    return QStringLiteral("Usage: quorvel-sim [options]; \"quorvel-sim --help\" lists them.");
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    // Set before the defaults are copied below, so an absent --port keeps the modules' port.
    result.options.port = datagrams::ModulePort;
    Parsed p;
    QStringList known;
    // Every name, short ones included, is gathered so that an unknown option can be compared
    // against all of them.
    for (const OptionDoc& option : simulatorOptions()) {
        p.parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
        known << option.names;
    }

    // An unknown option gets its own text built from the known names; other parse errors, such as
    // a missing value, keep the parser's text.
    if (!p.parser.parse(arguments)) {
        const QStringList unknown = p.parser.unknownOptionNames();
        result.error = unknown.isEmpty() ? p.parser.errorText()
                                         : unknownOptionText(unknown.constFirst(), known);
        return result;
    }
    // Checked before any value, so "--help --modules 0" still shows help.
    if (p.parser.isSet(QStringLiteral("help"))) {
        result.help = true;
        return result;
    }
    if (p.parser.isSet(QStringLiteral("version"))) {
        result.version = true;
        return result;
    }
    if (!p.parser.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument \"%1\"")
                           .arg(p.parser.positionalArguments().constFirst());
        return result;
    }

    SimulatorOptions& o = result.options;
    // Wide locals hold the defaults and take the checked values; they are narrowed only after
    // every check passed.
    qint64 modules = o.modules;
    qint64 port = o.port;
    qint64 delay = o.delayMs;
    qint64 seed = o.seed;
    qint64 writeCycle = o.writeCycleMs;
    qint64 newModules = 0;
    // o.resetSilenceMs is overwritten with this below, so its own default is never used.
    qint64 resetMs = 1000; // a real module's reset takes about a second
    // Checked in this order; only the first bad option is reported.
    const bool ok =
        p.integer(QStringLiteral("modules"), 1, MaxModules, &modules) &&
        p.integer(QStringLiteral("port"), 0, 65535, &port) &&
        p.integer(QStringLiteral("delay-ms"), 0, MaxDelayMs, &delay) &&
        p.integer(QStringLiteral("seed"), 0, std::numeric_limits<quint32>::max(), &seed) &&
        p.integer(QStringLiteral("write-cycle-ms"), 0, MaxDelayMs, &writeCycle) &&
        p.integer(QStringLiteral("new-modules"), 0, MaxModules, &newModules) &&
        p.integer(QStringLiteral("reset-ms"), 0, MaxDelayMs, &resetMs) &&
        p.address(QStringLiteral("first-address"), &o.firstAddress) &&
        p.address(QStringLiteral("broadcast"), &o.broadcastAddress) &&
        p.probability(QStringLiteral("loss"), &o.loss) &&
        p.probability(QStringLiteral("duplicate"), &o.duplicate);
    if (!ok) {
        result.error = p.error;
        return result;
    }
    // The ranges checked above keep each narrowing cast in range.
    o.modules = static_cast<int>(modules);
    o.port = static_cast<quint16>(port);
    o.delayMs = static_cast<int>(delay);
    o.seed = static_cast<quint32>(seed);
    o.writeCycleMs = static_cast<int>(writeCycle);
    o.newModules = static_cast<int>(newModules);
    o.resetSilenceMs = static_cast<int>(resetMs);
    // Runs after o.modules is set, since the module indices are checked against that count.
    if (!parseCommissionBench(p.parser, &o, &result.error))
        return result;
    // "0:5" makes module 0 keep no write to word 5; "5" applies to every module (-1). Words run 0
    // to 63, and three parts are rejected.
    for (const QString& value : p.parser.values(QStringLiteral("refuse-word"))) {
        const QStringList parts = value.split(u':');
        bool okModule = true;
        bool okWord = false;
        const int module = parts.size() == 2 ? parts.at(0).toInt(&okModule) : -1;
        const int word = parts.constLast().toInt(&okWord);
        if (parts.size() > 2 || !okModule || !okWord || module < -1 || module >= o.modules ||
            word < 0 || word > 63) {
            result.error = QStringLiteral("--refuse-word takes a word from 0 to 63, with the "
                                          "index of a module from 0 and a colon before it");
            return result;
        }
        o.refusedWords.append({module, word});
    }
    // An index is required; repeated options each add a module.
    for (const QString& value : p.parser.values(QStringLiteral("silent-module"))) {
        bool okModule = false;
        const int module = value.toInt(&okModule);
        if (!okModule || module < 0 || module >= o.modules) {
            result.error =
                QStringLiteral("--silent-module takes the index of a module, from 0 to %1")
                    .arg(o.modules - 1);
            return result;
        }
        o.silentModules.append(module);
    }
    // parseDrop() checks the index against the module count just set.
    for (const QString& value : p.parser.values(QStringLiteral("drop"))) {
        const auto drop = parseDrop(value, o.modules);
        if (!drop) {
            result.error = QStringLiteral("--drop takes a datagram kind and a count from 1, as "
                                          "KIND:N, with the index of a module from 0 and a colon "
                                          "before them");
            return result;
        }
        o.drops.append(*drop);
    }
    // value() is empty for an absent option, which leaves these paths empty.
    o.stateDir = p.parser.value(QStringLiteral("state-dir"));
    o.logFile = p.parser.value(QStringLiteral("log"));
    // An empty path would quietly mean "none".
    for (const auto& name : {QStringLiteral("state-dir"), QStringLiteral("log")}) {
        // "--log=" is set but empty, and would otherwise mean the same as no option.
        if (p.parser.isSet(name) && p.parser.value(name).isEmpty()) {
            result.error = QStringLiteral("--%1 takes a path").arg(name);
            return result;
        }
    }
    // Whatever validateOptions() puts into result.error is returned with the options, so the
    // caller decides by that error.
    validateOptions(o, &result.error);
    return result;
}

} // namespace quorvel::sim
