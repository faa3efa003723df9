#include "cli/commands.h"
#include "cli/number_arguments.h"
#include "cli/word_descriptions.h"
#include "config_file/config_file_format.h"
#include "config_file/image_file.h"
#include "config_file/output_files.h"
#include "link/module_transport.h"
#include "link/session_options.h"
#include "operations/read_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {
namespace {

QString quoted(const QString& path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

QString quotedList(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << quoted(path);
    return names.join(QStringLiteral(" and "));
}

} // namespace

void declareRead(CommandParser& parser)
{
    const SessionOptions defaults;
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("the module's IPv4 address"));
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the module's UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
    parser.addOption({QStringLiteral("image"),
                      QStringLiteral("also write the 128 image bytes to FILE"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("o"), QStringLiteral("also write a configuration file"),
                      QStringLiteral("FILE.cfg")});
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("how long each read waits for its answer (default %1)")
                          .arg(defaults.readTimeoutMs),
                      QStringLiteral("MS")});
    parser.addOption({QStringLiteral("retries"),
                      QStringLiteral("how often an unanswered read is asked again (default %1)")
                          .arg(defaults.readRetries),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"),
                      QStringLiteral("print the host, the words and the bytes as JSON")});
}

int runRead(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (options.positionalArguments().size() != 1)
        return invocation.usageError(QStringLiteral("give exactly one HOST"));
    const QString host = options.positionalArguments().constFirst();
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol ||
        address == QHostAddress(QHostAddress::Broadcast)) {
        err << "quorvelctl read: HOST must be one module's IPv4 address, not \"" << host << "\"\n";
        return 2;
    }
    quint16 modulePort = datagrams::ModulePort;
    if (options.isSet(QStringLiteral("port"))) {
        const auto port = parsePort(options.value(QStringLiteral("port")));
        if (!port) {
            err << "quorvelctl read: --port needs a number from 1 to 65535\n";
            return 2;
        }
        modulePort = *port;
    }
    SessionOptions sessionOptions;
    if (options.isSet(QStringLiteral("timeout"))) {
        const auto v = parseInt(options.value(QStringLiteral("timeout")), 1, 60000);
        if (!v) {
            err << "quorvelctl read: --timeout needs milliseconds from 1 to 60000\n";
            return 2;
        }
        sessionOptions.readTimeoutMs = *v;
    }
    if (options.isSet(QStringLiteral("retries"))) {
        const auto v = parseInt(options.value(QStringLiteral("retries")), 0, 100);
        if (!v) {
            err << "quorvelctl read: --retries needs a number from 0 to 100\n";
            return 2;
        }
        sessionOptions.readRetries = *v;
    }

    // Every output is checked before anything is sent, so a bad name costs no read.
    const bool wantImage = options.isSet(QStringLiteral("image"));
    const bool wantConfig = options.isSet(QStringLiteral("o"));
    const QString imagePath = options.value(QStringLiteral("image"));
    const QString configPath = options.value(QStringLiteral("o"));
    QStringList outputPaths;
    if (wantImage)
        outputPaths << imagePath;
    if (wantConfig)
        outputPaths << configPath;
    const OutputSaveResult usable = checkOutputFiles(outputPaths);
    if (!usable.ok) {
        err << "quorvelctl read: cannot write " << quoted(usable.path) << ": " << usable.problem
            << ".\nNothing was sent to the module and nothing was written.\n";
        return 2;
    }

    ModuleTransport transport(modulePort, sessionOptions);
    if (!transport.open()) {
        err << "quorvelctl read: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    ReadSettings reader;
    int exitCode = 1;
    ConfigImage image;
    QObject::connect(&reader, &ReadSettings::succeeded, [&](const ModuleWords& words) {
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            image.setWord(n, words[static_cast<size_t>(n)]);
        exitCode = 0;
        QCoreApplication::quit();
    });
    QObject::connect(&reader, &ReadSettings::failed, [&](int, ModuleError, const QString& message) {
        // The reader says what failed; what it means here is that no file changed.
        err << "quorvelctl read: " << message << "\nNothing was written.\n";
        exitCode = 1;
        QCoreApplication::quit();
    });
    reader.start(transport.session(address));
    if (reader.isRunning())
        QCoreApplication::exec();
    if (exitCode != 0)
        return exitCode;

    QList<OutputFile> outputs;
    if (wantImage)
        outputs.append({imagePath, imageFileBytes(image)});
    if (wantConfig)
        outputs.append({configPath, configFileBytes(image)});
    const OutputSaveResult saved = saveOutputFiles(outputs);
    if (!saved.ok) {
        err << "quorvelctl read: cannot write " << quoted(saved.path) << ": " << saved.problem
            << ".\n";
        // Only a failure of the very last step, moving the files into place, leaves some.
        if (saved.written.isEmpty())
            err << "No file was written.\n";
        else
            err << quotedList(saved.written) << (saved.written.size() == 1 ? " was" : " were")
                << " written before that.\n";
        return 1;
    }

    if (options.isSet(QStringLiteral("json"))) {
        QJsonArray words;
        QJsonArray bytes;
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            words.append(image.word(n));
        for (quint8 b : image.bytes())
            bytes.append(b);
        out << QJsonDocument(QJsonObject{{QStringLiteral("host"), address.toString()},
                                         {QStringLiteral("words"), words},
                                         {QStringLiteral("bytes"), bytes}})
                   .toJson(QJsonDocument::Indented);
        return 0;
    }
    out << "word  hex   holds\n";
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        out << QStringLiteral("%1  %2  %3\n")
                   .arg(n, 4)
                   .arg(image.word(n), 4, 16, QLatin1Char('0'))
                   .arg(wordDescription(n));
    return 0;
}

} // namespace quorvel::cli
