#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/word_descriptions.h"
#include "config_file/config_file_writer.h"
#include "link/module_link.h"
#include "operations/read_settings.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

namespace quorvel::cli {
namespace {

const char Usage[] = "usage: quorvelctl read HOST [--port N] [--image FILE] [-o FILE.cfg] "
                     "[--timeout MS] [--retries N] [--json]\n";

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered, so a refused write is seen before commit() moves the file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int runRead(const QStringList& args)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    CliOptions options({QStringLiteral("--port"), QStringLiteral("--image"), QStringLiteral("-o"),
                        QStringLiteral("--timeout"), QStringLiteral("--retries")},
                       {QStringLiteral("--json")});
    if (!options.parse(args) || options.positional().size() != 1) {
        err << "quorvelctl read: "
            << (options.error().isEmpty() ? QStringLiteral("give exactly one HOST")
                                          : options.error())
            << "\n"
            << Usage;
        return 2;
    }
    const QString host = options.positional().constFirst();
    const QHostAddress address(host);
    if (address.protocol() != QAbstractSocket::IPv4Protocol ||
        address == QHostAddress(QHostAddress::Broadcast)) {
        err << "quorvelctl read: HOST must be one module's IPv4 address, not \"" << host << "\"\n";
        return 2;
    }
    LinkEndpoint endpoint;
    if (options.isSet(QStringLiteral("--port"))) {
        const auto port = parsePort(options.value(QStringLiteral("--port")));
        if (!port) {
            err << "quorvelctl read: --port needs a number from 1 to 65535\n";
            return 2;
        }
        endpoint.modulePort = *port;
    }
    ReadSettingsOptions readOptions;
    if (options.isSet(QStringLiteral("--timeout"))) {
        const auto v = parseInt(options.value(QStringLiteral("--timeout")), 1, 60000);
        if (!v) {
            err << "quorvelctl read: --timeout needs milliseconds from 1 to 60000\n";
            return 2;
        }
        readOptions.replyTimeoutMs = *v;
    }
    if (options.isSet(QStringLiteral("--retries"))) {
        const auto v = parseInt(options.value(QStringLiteral("--retries")), 0, 100);
        if (!v) {
            err << "quorvelctl read: --retries needs a number from 0 to 100\n";
            return 2;
        }
        readOptions.retries = *v;
    }

    ModuleLink link(endpoint);
    if (!link.open()) {
        err << "quorvelctl read: cannot open a UDP socket: " << link.socket().errorString() << "\n";
        return 1;
    }
    link.selectModule(address.toString() + u' ');
    ReadSettings reader(link, readOptions);
    int exitCode = 1;
    ConfigImage image;
    QObject::connect(&reader, &ReadSettings::succeeded, [&](const ModuleWords& words) {
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            image.setWord(n, words[static_cast<size_t>(n)]);
        exitCode = 0;
        QCoreApplication::quit();
    });
    QObject::connect(&reader, &ReadSettings::failed, [&](int, const QString& message) {
        err << "quorvelctl read: " << message << "\n";
        exitCode = 1;
        QCoreApplication::quit();
    });
    reader.start();
    if (reader.isRunning())
        QCoreApplication::exec();
    if (exitCode != 0)
        return exitCode;

    QString error;
    if (options.isSet(QStringLiteral("--image"))) {
        const QByteArray bytes(reinterpret_cast<const char*>(image.bytes().data()),
                               ConfigImage::ByteCount);
        if (!writeFile(options.value(QStringLiteral("--image")), bytes, &error)) {
            err << "quorvelctl read: " << error << "\n";
            return 1;
        }
    }
    if (options.isSet(QStringLiteral("-o"))) {
        const ConfigFileResult saved = saveConfigFile(options.value(QStringLiteral("-o")), image);
        if (!saved.ok) {
            err << "quorvelctl read: " << saved.error << "\n";
            return 1;
        }
    }

    if (options.isSet(QStringLiteral("--json"))) {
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
