/*
 * Handles program-mac, which writes a new MAC address into the module at HOST. The address is
 * FixedPart with its last two octets taken from the command line. The module's words are read
 * first, the MAC bytes are set in that image, and only the words macProgramWords lists are written
 * back. A wrong command line gives 2; a failed read or write, a stop by signal partway or a
 * write-disable error gives 1 with a message.
 */
#include "cli/commands.h"
#include "cli/fleet_report.h"
#include "cli/job_wait.h"
#include "cli/module_exchange.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/mac_programming.h"
#include "operations/settings_write.h"

#include <QRegularExpression>
#include <QTextStream>

namespace quorvel::cli {

namespace {

// The maker's prefix and fourth octet, as the window's MAC page fixes them.
constexpr MacOctets FixedPart{image_layout::MacPrefix[0],
                              image_layout::MacPrefix[1],
                              image_layout::MacPrefix[2],
                              0x02,
                              0x00,
                              0x00};

} // namespace

void declareProgramMac(CommandParser& parser)
{
    declareHostAndPort(parser);
    parser.addPositionalArgument(QStringLiteral("XX:YY"),
                                 QStringLiteral("the last two octets of the new MAC address "
                                                "02:C4:7E:02:XX:YY, in hexadecimal"));
}

int runProgramMac(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QStringList args = invocation.options().positionalArguments();
    if (args.size() != 2)
        return invocation.usageError(QStringLiteral("give one HOST and the octets XX:YY"));
    const auto target = moduleTarget(invocation, args.at(0));
    if (!target)
        return 2;
    static const QRegularExpression octets(
        QStringLiteral("^([0-9A-Fa-f]{1,2}):([0-9A-Fa-f]{1,2})$"));
    const QRegularExpressionMatch match = octets.match(args.at(1));
    if (!match.hasMatch()) {
        err << "quorvelctl program-mac: the octets must be two hexadecimal bytes like 1A:2B, not \""
            << args.at(1) << "\"\n";
        return 2;
    }
    // Only the last two octets change; the first four always come from FixedPart.
    MacOctets mac = FixedPart;
    mac[4] = quint8(match.captured(1).toUInt(nullptr, 16));
    mac[5] = quint8(match.captured(2).toUInt(nullptr, 16));

    const auto transport = openTransport(invocation, target->port);
    if (!transport)
        return 1;
    ModuleSession& session = transport->session(target->host);
    // Read first, so that bytes 10 to 21, which go out with the MAC, go back as they were.
    const auto read = readModule(session, invocation, QStringLiteral("Nothing was written."));
    if (!read)
        return 1;
    // The MAC is set in the image just read, so the other bytes in the words written keep the
    // module's values.
    ConfigImage image = imageOfWords(*read);
    // The MAC read from the module names it in a part-written report, since the new one may not be
    // in place.
    const MacOctets before = imageMac(image);
    setMacProgramBytes(image, mac);
    const QList<int> words = macProgramWords();
    // writeModule asks the lambda for each word by number, and the lambda reads the image by
    // reference.
    const WriteOutcome outcome =
        writeModule(session, words, [&image](int n) { return image.word(n); });
    if (!outcome.ok) {
        err << "quorvelctl program-mac: " << outcome.message << "\n";
        // A failure in words 0 to 4 adds a hint about the default MAC.
        if (outcome.failedWord >= 0 && outcome.failedWord <= 4)
            err << "A module takes a new MAC address only while it has the default one, "
                   "02:C4:7E:00:00:01.\n";
    }
    // A stop by signal after some words went out reports how many of the words were written;
    // otherwise a write-disable error is reported on its own.
    if (const int signal = stopSignal(); signal != 0 && outcome.partWritten)
        err << "quorvelctl program-mac: stopped by " << signalName(signal) << ": "
            << partWrittenText(moduleName(target->host, before), outcome.wordsWritten,
                               int(words.size()), outcome.writeDisableError)
            << "\n";
    else if (!outcome.writeDisableError.isEmpty())
        err << "quorvelctl program-mac: " << outcome.writeDisableError << "\n";
    if (!outcome.ok || !outcome.writeDisableError.isEmpty())
        return 1;
    // Two uppercase digits per octet: 10 prints as 0A.
    const auto hex = [](quint8 v) {
        return QString::number(v, 16).toUpper().rightJustified(2, u'0');
    };
    out << target->host.toString() << ": MAC address 02:C4:7E:02:" << hex(mac[4]) << ':'
        << hex(mac[5]) << " programmed; reset the module (quorvelctl reboot "
        << target->host.toString() << ") to use it\n";
    return 0;
}

} // namespace quorvel::cli
