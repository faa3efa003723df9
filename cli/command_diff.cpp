/*
 * Implements diff and verify, which both turn two positional words into settings sources, load
 * them and compare their images. loadBoth reads any file first and only then opens one shared UDP
 * transport, lazily, for the module sources. compareLoaded picks which image bytes count,
 * depending on whether both sides are modules, and printDifferences writes the differing words.
 * Both commands exit 0 when the images match, 1 when they differ or a module cannot be read, and 2
 * for bad usage, a bad file or a bad port; verify also requires the module first and the file
 * second.
 */
#include "cli/commands.h"
#include "cli/module_exchange.h"
#include "cli/settings_source.h"
#include "image/setting_diff.h"
#include "link/datagrams.h"
#include "link/module_transport.h"

#include <QTextStream>

#include <array>

namespace quorvel::cli {

namespace {

// Word 63 lies in a file and in a module but a settings write never sends it.
constexpr int UnwrittenWord = 63;

// Files first, so that one that cannot be used costs nothing on the wire; then the modules.
// Returns the exit code of a failure (2 a file or the port, 1 a module), or 0 with both loaded.
int loadBoth(const Invocation& invocation, const std::array<SettingsSource, 2>& sources,
             std::array<LoadedSettings, 2>& both)
{
    // A file source needs no network, so a bad file stops the command here, before any socket is
    // opened.
    for (size_t i = 0; i < 2; ++i) {
        if (sources[i].isModule)
            continue;
        const auto loaded = loadFileSource(invocation, sources[i]);
        if (!loaded)
            return 2;
        both[i] = *loaded;
    }
    // Parsed even when both sides are files, so a bad --port is refused in that case too.
    const auto port = modulePort(invocation);
    if (!port)
        return 2;
    ModuleTransport transport(*port, SessionOptions{});
    for (size_t i = 0; i < 2; ++i) {
        if (!sources[i].isModule)
            continue;
        // The socket is opened only at the first module source and reused for the second, so two
        // files never open one.
        if (!transport.isOpen() && !transport.open()) {
            invocation.err << "quorvelctl " << invocation.command.command()
                           << ": cannot open a UDP socket: " << transport.errorString() << "\n";
            return 1;
        }
        const auto loaded = readModuleSource(invocation, sources[i], transport,
                                             QStringLiteral("Nothing was compared."));
        if (!loaded)
            return 1;
        both[i] = *loaded;
    }
    return 0;
}

// What a comparison of these two looked at, and why not more.
QString comparedNote(const std::array<LoadedSettings, 2>& both, const ImageBytes& bytes)
{
    const QString what = comparedBytesText(bytes);
    // A file limits the comparison to what a configuration file holds, so any pairing that
    // includes a file gets that note; only two modules get the wider byte set.
    if (!both[0].source.isModule || !both[1].source.isModule)
        return what + QStringLiteral(", all a configuration file holds");
    return what + QStringLiteral("; each module's MAC is its own");
}

struct Compared
{
    ImageComparison comparison;
    QString note;
};

Compared compareLoaded(const std::array<LoadedSettings, 2>& both)
{
    // Two modules compare the twoModules byte set; a module against a file, or two files, compare
    // only the configFile set.
    const bool modules = both[0].source.isModule && both[1].source.isModule;
    const ImageBytes bytes = modules ? compared_bytes::twoModules() : compared_bytes::configFile();
    return {compareImages(both[0].image, both[1].image, bytes), comparedNote(both, bytes)};
}

void printDifferences(const Invocation& invocation, const ImageComparison& comparison)
{
    invocation.out << differenceLines(comparison);
    // Word 63 may differ between the two sides, yet a settings write would not change it, so its
    // difference gets this extra line.
    for (const WordDifference& w : comparison.words)
        if (w.word == UnwrittenWord)
            invocation.out << "(word " << UnwrittenWord << " is never sent by a settings write)\n";
}

std::optional<std::array<SettingsSource, 2>> parseSources(const Invocation& invocation,
                                                          const QStringList& words)
{
    std::array<SettingsSource, 2> sources;
    // Callers check that there are exactly two words first, so at(0) and at(1) always exist.
    for (size_t i = 0; i < 2; ++i) {
        const auto source = settingsSource(invocation, words.at(qsizetype(i)));
        if (!source)
            return std::nullopt;
        sources[i] = *source;
    }
    return sources;
}

void declarePortOf(CommandParser& parser, const char* whose)
{
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("the %1 UDP port (default %2)")
                          .arg(QLatin1String(whose))
                          .arg(datagrams::ModulePort),
                      QStringLiteral("N")});
}

} // namespace

void declareDiff(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("A"),
                                 QStringLiteral("a module's IPv4 address or a configuration file"));
    parser.addPositionalArgument(QStringLiteral("B"),
                                 QStringLiteral("another module or file, compared with A"));
    declarePortOf(parser, "modules'");
}

int runDiff(const Invocation& invocation)
{
    const QStringList words = invocation.options().positionalArguments();
    // Anything other than exactly two words is a usage error.
    if (words.size() != 2)
        return invocation.usageError(QStringLiteral("give two, A and B, to compare"));
    const auto sources = parseSources(invocation, words);
    if (!sources)
        return 2;
    std::array<LoadedSettings, 2> both;
    // Any nonzero code from loadBoth (2 or 1) is returned unchanged; 0 means both sides are
    // loaded.
    if (const int failed = loadBoth(invocation, *sources, both))
        return failed;
    const Compared compared = compareLoaded(both);
    invocation.out << "A: " << both[0].label() << "\nB: " << both[1].label() << "\n";
    printDifferences(invocation, compared.comparison);
    if (compared.comparison.equal()) {
        invocation.out << "A and B hold the same (compared " << compared.note << ").\n";
        return 0;
    }
    // Differing sides give exit 1, so a script can test equality by the exit code alone.
    invocation.out << "A and B differ in " << differenceCount(compared.comparison) << " (compared "
                   << compared.note << ").\n";
    return 1;
}

void declareVerify(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("the module's IPv4 address"));
    parser.addPositionalArgument(QStringLiteral("FILE.cfg"),
                                 QStringLiteral("the configuration file the module should hold"));
    declarePortOf(parser, "module's");
}

int runVerify(const Invocation& invocation)
{
    const QStringList words = invocation.options().positionalArguments();
    if (words.size() != 2)
        return invocation.usageError(QStringLiteral("give one HOST and one FILE.cfg"));
    const auto sources = parseSources(invocation, words);
    if (!sources)
        return 2;
    // The order must be module, then file: a file first, a module second, or two of the same kind
    // are refused.
    if (!(*sources)[0].isModule || (*sources)[1].isModule)
        return invocation.usageError(
            QStringLiteral("give the module's address first, then the configuration file"));
    std::array<LoadedSettings, 2> both;
    if (const int failed = loadBoth(invocation, *sources, both))
        return failed;
    const Compared compared = compareLoaded(both);
    // The heading gives the direction of each difference line, module to file; it is left out when
    // nothing differs.
    if (!compared.comparison.equal())
        invocation.out << "What the module holds → what the file holds:\n";
    printDifferences(invocation, compared.comparison);
    const QString module = both[0].label();
    const QString file = both[1].label();
    if (compared.comparison.equal()) {
        invocation.out << "OK: " << module << " holds " << file << " (compared " << compared.note
                       << ").\n";
        return 0;
    }
    invocation.out << "DIFFERS: " << module << " differs from " << file << " in "
                   << differenceCount(compared.comparison) << " (compared " << compared.note
                   << ").\n";
    return 1;
}

} // namespace quorvel::cli
