/*
 * Handles read, which fetches the words of the module at HOST and prints them as a table or as
 * JSON, optionally also saving the image bytes and a configuration file. runRead checks every
 * argument and every output before anything is sent, so a bad option or file name gives 2 with no
 * traffic; only then does it open the transport and read. ReadOutputs holds --image and -o, each a
 * file name or "-" for standard output. Files are saved as one group and standard output is
 * written after them; when standard output carries a file, the table or JSON is not printed.
 */
#include "cli/commands.h"
#include "cli/file_arguments.h"
#include "cli/module_exchange.h"
#include "cli/number_arguments.h"
#include "cli/word_descriptions.h"
#include "config_file/config_file_format.h"
#include "config_file/image_file.h"
#include "config_file/output_files.h"
#include "link/module_transport.h"
#include "operations/settings_write.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <unistd.h>

namespace quorvel::cli {
namespace {

// --image and -o: the files a read writes, "-" for standard output.
struct ReadOutputs
{
    std::optional<QString> image;
    std::optional<QString> config;

    // The image file comes first and the configuration file second, both built from the same read.
    QList<OutputFile> files(const ConfigImage& read) const
    {
        QList<OutputFile> list;
        if (image)
            list.append({*image, imageFileBytes(read)});
        if (config)
            list.append({*config, configFileBytes(read)});
        return list;
    }
    QStringList named() const
    {
        QStringList list;
        for (const auto& name : {image, config})
            if (name)
                list << *name;
        return list;
    }
    // True when either output is "-", and then nothing else goes to standard output.
    bool toStandardOutput() const { return named().contains(QStringLiteral("-")); }
};

// Gives nullopt when the option is absent, so an option given an empty value is still told apart
// from none.
std::optional<QString> optionalValue(const QCommandLineParser& options, const QString& name)
{
    if (!options.isSet(name))
        return std::nullopt;
    return options.value(name);
}

// Options not given keep the SessionOptions defaults; a value that is not a number or is out of
// range, such as --timeout 0 or --retries 101, gives nullopt after a message.
std::optional<SessionOptions> readSessionOptions(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    SessionOptions session;
    if (options.isSet(QStringLiteral("timeout"))) {
        const auto v = parseInt(options.value(QStringLiteral("timeout")), 1, 60000);
        if (!v) {
            invocation.err << "quorvelctl read: --timeout needs milliseconds from 1 to 60000\n";
            return std::nullopt;
        }
        session.readTimeoutMs = *v;
    }
    if (options.isSet(QStringLiteral("retries"))) {
        const auto v = parseInt(options.value(QStringLiteral("retries")), 0, 100);
        if (!v) {
            invocation.err << "quorvelctl read: --retries needs a number from 0 to 100\n";
            return std::nullopt;
        }
        session.readRetries = *v;
    }
    return session;
}

// Every output is checked before anything is sent, so a bad name costs no read. Says what is
// wrong, or gives true.
bool outputsUsable(const Invocation& invocation, const ReadOutputs& outputs)
{
    QTextStream& err = invocation.err;
    const QStringList named = outputs.named();
    // Two "-" outputs, or one together with --json, would mix on standard output, so they are
    // refused.
    const auto toStdout = named.count(QStringLiteral("-"));
    if (toStdout > 1 || (toStdout == 1 && invocation.options().isSet(QStringLiteral("json")))) {
        err << "quorvelctl read: only one of --image -, -o - and --json can have standard "
               "output.\nNothing was sent to the module.\n";
        return false;
    }
    // The binary image goes to standard output only when standard output is not a terminal.
    if (outputs.image && isStandardStream(*outputs.image) && ::isatty(STDOUT_FILENO) == 1) {
        err << "quorvelctl read: --image - would print 128 binary bytes on the terminal; send "
               "standard output to a file or a pipe.\nNothing was sent to the module.\n";
        return false;
    }
    // Only real files go to checkOutputFiles; "-" is left for saveOutputs.
    QStringList files;
    for (const QString& name : named)
        if (!isStandardStream(name))
            files << name;
    const OutputSaveResult usable = checkOutputFiles(files);
    if (!usable.ok)
        err << "quorvelctl read: cannot write " << shownFile(usable.path, true) << ": "
            << usable.problem << ".\nNothing was sent to the module and nothing was written.\n";
    return usable.ok;
}

// The files, all or none, then standard output. Says what failed, or gives true.
bool saveOutputs(const Invocation& invocation, const QList<OutputFile>& outputs)
{
    QTextStream& err = invocation.err;
    QList<OutputFile> files = outputs;
    // Standard output is taken out so the files are saved as one group first; it is written only
    // after they all succeed.
    files.removeIf([](const OutputFile& f) { return isStandardStream(f.path); });
    const OutputSaveResult saved = saveOutputFiles(files);
    if (!saved.ok) {
        err << "quorvelctl read: cannot write " << shownFile(saved.path, true) << ": "
            << saved.problem << ".\n";
        // Only a failure of the very last step, moving the files into place, leaves some.
        QStringList written;
        for (const QString& path : saved.written)
            written << shownFile(path, true);
        if (written.isEmpty())
            err << "No file was written.\n";
        else
            err << written.join(QStringLiteral(" and ")) << (written.size() == 1 ? " was" : " were")
                << " written before that.\n";
        return false;
    }
    // outputsUsable lets at most one output be "-", so this writes to standard output at most
    // once.
    for (const OutputFile& f : outputs)
        if (isStandardStream(f.path))
            if (const QString problem = writeStandardOutput(f.bytes); !problem.isEmpty()) {
                err << "quorvelctl read: cannot write to standard output: " << problem << "\n";
                return false;
            }
    return true;
}

void printWords(const Invocation& invocation, const QHostAddress& host, const ConfigImage& image)
{
    if (invocation.options().isSet(QStringLiteral("json"))) {
        QJsonArray words;
        QJsonArray bytes;
        // The JSON holds the host, each word as a number and each image byte as a number.
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            words.append(image.word(n));
        for (quint8 b : image.bytes())
            bytes.append(b);
        invocation.out << QJsonDocument(QJsonObject{{QStringLiteral("host"), host.toString()},
                                                    {QStringLiteral("words"), words},
                                                    {QStringLiteral("bytes"), bytes}})
                              .toJson(QJsonDocument::Indented);
        return;
    }
    invocation.out << "word  hex   holds\n";
    // Each row holds the word number right-aligned in 4 columns, the word as 4 uppercase hex
    // digits, then its description; word 3 holding 0x1a prints as "   3  001A  " and its
    // description.
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        invocation.out
            << QStringLiteral("%1  %2  %3\n")
                   .arg(n, 4)
                   .arg(QStringLiteral("%1").arg(image.word(n), 4, 16, QLatin1Char('0')).toUpper())
                   .arg(wordDescription(n));
}

} // namespace

void declareRead(CommandParser& parser)
{
    // A default SessionOptions supplies the timeout and retry count shown in the help, so the text
    // follows the defaults.
    const SessionOptions defaults;
    declareHostAndPort(parser);
    parser.addOption({QStringLiteral("image"),
                      QStringLiteral("also write the 128 image bytes to FILE (- for standard "
                                     "output)"),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("o"),
                      QStringLiteral("also write a configuration file (- for standard output)"),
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
    const QCommandLineParser& options = invocation.options();
    if (options.positionalArguments().size() != 1)
        return invocation.usageError(QStringLiteral("give exactly one HOST"));
    // Each check runs only when the one before succeeded, so only the first problem is reported.
    const auto host = moduleHost(invocation, options.positionalArguments().constFirst());
    const auto port = host ? modulePort(invocation) : std::nullopt;
    const auto session = port ? readSessionOptions(invocation) : std::nullopt;
    const ReadOutputs outputs{optionalValue(options, QStringLiteral("image")),
                              optionalValue(options, QStringLiteral("o"))};
    // Any of these failing gives 2 before the transport is opened.
    if (!session || !outputsUsable(invocation, outputs))
        return 2;

    const auto transport = openTransport(invocation, *port, *session);
    if (!transport)
        return 1;
    const auto words =
        readModule(transport->session(*host), invocation, QStringLiteral("Nothing was written."));
    if (!words)
        return 1;
    const ConfigImage image = imageOfWords(*words);
    if (!saveOutputs(invocation, outputs.files(image)))
        return 1;
    // Standard output carries the file asked for it, and then nothing else.
    if (!outputs.toStandardOutput())
        printWords(invocation, *host, image);
    return 0;
}

} // namespace quorvel::cli
