#include "cli/commands.h"
#include "cli/module_exchange.h"
#include "config_file/config_file_reader.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/mac_programming.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

namespace {

// The settings bytes a write carries: 10 to 125 (words 5 to 62). Bytes 126 and 127, which a
// configuration file also holds, stay the module's like bytes 0 to 9.
constexpr int FirstFileByte = 10;
constexpr int LastWrittenByte = 125;

QJsonObject outcomeJson(const QHostAddress& host, const WriteOutcome& outcome, int planned,
                        double seconds)
{
    QJsonObject o{{QStringLiteral("host"), host.toString()},
                  {QStringLiteral("ok"), outcome.ok},
                  {QStringLiteral("wordsPlanned"), planned},
                  {QStringLiteral("wordsWritten"), outcome.wordsWritten},
                  {QStringLiteral("retries"), outcome.retries},
                  {QStringLiteral("seconds"), seconds}};
    if (!outcome.ok) {
        o.insert(QStringLiteral("failedWord"), outcome.failedWord);
        o.insert(QStringLiteral("error"), outcome.message);
    }
    if (!outcome.writeDisableError.isEmpty())
        o.insert(QStringLiteral("writeDisableError"), outcome.writeDisableError);
    return o;
}

} // namespace

void declareWrite(CommandParser& parser)
{
    declareHostAndPort(parser);
    parser.addPositionalArgument(QStringLiteral("FILE.cfg"),
                                 QStringLiteral("the configuration file whose settings to write"));
    parser.addOption({QStringLiteral("changed-only"),
                      QStringLiteral("write only the words that differ from what the module "
                                     "holds (each still read back)")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("print the outcome as JSON")});
}

int runWrite(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (options.positionalArguments().size() != 2)
        return invocation.usageError(QStringLiteral("give one HOST and one FILE.cfg"));
    const auto host = moduleHost(invocation, options.positionalArguments().at(0));
    if (!host)
        return 2;
    const auto port = modulePort(invocation);
    if (!port)
        return 2;
    // A file that cannot be used costs nothing on the wire.
    const QString path = options.positionalArguments().at(1);
    const ConfigFileLoad file = readConfigFile(path);
    if (!file.result.ok) {
        err << "quorvelctl write: " << file.result.error << "\nNothing was sent to the module.\n";
        return 2;
    }

    ModuleTransport transport(*port, SessionOptions{});
    if (!transport.open()) {
        err << "quorvelctl write: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    ModuleSession& session = transport.session(*host);
    QElapsedTimer clock;
    clock.start();
    // The module is read first: what the file does not carry goes back as the module has it,
    // and --changed-only knows what differs.
    const auto read = readModule(session, invocation, QStringLiteral("Nothing was written."));
    if (!read)
        return 1;
    ConfigImage module;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        module.setWord(n, (*read)[size_t(n)]);
    ConfigImage image = module;
    for (int i = FirstFileByte; i <= LastWrittenByte; ++i)
        image.setByte(i, file.bytes[size_t(i - FirstFileByte)]);
    QList<int> words = settingsWords();
    if (options.isSet(QStringLiteral("changed-only")))
        words.removeIf([&](int n) { return image.word(n) == module.word(n); });

    WriteOutcome outcome;
    outcome.ok = true;
    if (!words.isEmpty())
        outcome = writeModule(session, words, [&image](int n) { return image.word(n); });
    const double seconds = double(clock.elapsed()) / 1000.0;
    if (options.isSet(QStringLiteral("json")))
        out << QJsonDocument(outcomeJson(*host, outcome, int(words.size()), seconds))
                   .toJson(QJsonDocument::Indented);
    if (!outcome.ok) {
        err << "quorvelctl write: " << outcome.message << "\n";
        if (!outcome.writeDisableError.isEmpty())
            err << outcome.writeDisableError << "\n";
        return 1;
    }
    if (!outcome.writeDisableError.isEmpty())
        err << "quorvelctl write: " << outcome.writeDisableError << "\n";
    if (!options.isSet(QStringLiteral("json")))
        out << QStringLiteral("%1: %2 of %3 settings words written and verified, %4 %5, %6 s\n")
                   .arg(host->toString())
                   .arg(outcome.wordsWritten)
                   .arg(settingsWords().size())
                   .arg(outcome.retries)
                   .arg(outcome.retries == 1 ? QStringLiteral("retry") : QStringLiteral("retries"))
                   .arg(seconds, 0, 'f', 1);
    return outcome.writeDisableError.isEmpty() ? 0 : 1;
}

} // namespace quorvel::cli
