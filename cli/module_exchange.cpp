#include "cli/module_exchange.h"

#include "cli/number_arguments.h"
#include "link/datagrams.h"
#include "link/module_session.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace quorvel::cli {

void declareHostAndPort(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("the module's IPv4 address"));
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the module's UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
}

std::optional<QHostAddress> moduleHost(const Invocation& invocation, const QString& host)
{
    const QHostAddress address(host);
    // One module, never every module of the LAN at once.
    if (address.protocol() != QAbstractSocket::IPv4Protocol ||
        address == QHostAddress(QHostAddress::Broadcast) || address.isMulticast() ||
        address == QHostAddress(QHostAddress::AnyIPv4)) {
        invocation.err << "quorvelctl " << invocation.command.command()
                       << ": HOST must be one module's IPv4 address, not \"" << host << "\"\n";
        return std::nullopt;
    }
    return address;
}

std::optional<quint16> modulePort(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    if (!options.isSet(QStringLiteral("port")))
        return datagrams::ModulePort;
    const auto port = parsePort(options.value(QStringLiteral("port")));
    if (!port)
        invocation.err << "quorvelctl " << invocation.command.command()
                       << ": --port needs a number from 1 to 65535\n";
    return port;
}

std::optional<ModuleWords> readModule(ModuleSession& session, const Invocation& invocation,
                                      const QString& consequence)
{
    ReadSettings reader;
    std::optional<ModuleWords> words;
    QObject::connect(&reader, &ReadSettings::succeeded, [&](const ModuleWords& w) {
        words = w;
        QCoreApplication::quit();
    });
    QObject::connect(&reader, &ReadSettings::failed, [&](int, ModuleError, const QString& why) {
        invocation.err << "quorvelctl " << invocation.command.command() << ": " << why << "\n"
                       << consequence << "\n";
        QCoreApplication::quit();
    });
    reader.start(session);
    if (reader.isRunning())
        QCoreApplication::exec();
    return words;
}

namespace {

// "[#########           ]  23/58 words" on one line of a terminal, redrawn in place.
void drawProgress(int done, int total)
{
    constexpr int Width = 30;
    const int filled = total > 0 ? done * Width / total : Width;
    std::fprintf(stderr, "\r[%s%s] %3d/%d words", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(Width - filled), ' ').c_str(), done, total);
    std::fflush(stderr);
}

} // namespace

WriteOutcome writeModule(ModuleSession& session, const QList<int>& words,
                         const WriteWords::WordValue& valueOf)
{
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    WriteWords chain;
    WriteOutcome outcome;
    QObject::connect(&chain, &WriteWords::wordVerified, [terminal](int, int done, int total) {
        if (terminal)
            drawProgress(done, total);
    });
    // The write disable goes out as soon as the words are done, whatever became of them.
    QObject::connect(&chain, &WriteWords::wordsDone, &chain, &WriteWords::sendWriteDisable,
                     Qt::QueuedConnection);
    QObject::connect(&chain, &WriteWords::finished, [&](const WriteOutcome& o) {
        outcome = o;
        QCoreApplication::quit();
    });
    if (terminal)
        drawProgress(0, int(words.size()));
    chain.start(session, words, valueOf);
    QCoreApplication::exec();
    if (terminal)
        std::fputs("\n", stderr);
    return outcome;
}

} // namespace quorvel::cli
