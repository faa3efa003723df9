/*
 * Reads the utility's command line into a CommandLine. Toolkit options are stripped out first, and
 * the rest goes through a QCommandLineParser built from utilityOptions(). The outcome is run,
 * help, version or failure, each with its text. Help and version return before positional
 * arguments and option values are checked. Each --broadcast value must be dotted IPv4: the first
 * replaces the default broadcast address and the later ones are added after it, while --port must
 * lie in 1 to 65535.
 */
#include "app/command_line.h"

#include "util/help_text.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>

namespace quorvel {
namespace {

// The toolkit's own options (see QGuiApplication and QApplication), taken by the application
// object once the window starts; the utility's arguments are read before that, so they are
// passed over here rather than refused as unknown.
const QStringList ToolkitOptionsWithValue = {
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
    QStringLiteral("style"),           QStringLiteral("stylesheet"),
    QStringLiteral("display"),         QStringLiteral("geometry"),
    QStringLiteral("title"),           QStringLiteral("name")};
const QStringList ToolkitSwitches = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                     QStringLiteral("nograb"), QStringLiteral("dograb"),
                                     QStringLiteral("sync")};

// Drops single-dash toolkit options; index 0, the program name, is always kept. A name is read up
// to any '=', so "-style=fusion" is one argument, while "-style fusion" also skips the next
// argument as the value. Arguments that start with a double dash pass to the parser untouched.
QStringList withoutToolkitOptions(const QStringList& arguments)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (i > 0 && a.startsWith(u'-') && !a.startsWith(QStringLiteral("--"))) {
            const QString name = a.mid(1).section(u'=', 0, 0);
            if (ToolkitSwitches.contains(name))
                continue;
            if (ToolkitOptionsWithValue.contains(name)) {
                // With no '=' the value is the next argument, so it is skipped too; when the
                // option is the last argument, this only ends the loop.
                if (!a.contains(u'='))
                    ++i;
                continue;
            }
        }
        kept << a;
    }
    return kept;
}

} // namespace

QList<OptionDoc> utilityOptions()
{
    // A default-constructed endpoint, read only for the default values that the help text quotes.
    const LinkEndpoint defaults;
    return {
        {{QStringLiteral("broadcast")},
         QStringLiteral("ADDR"),
         QObject::tr("IPv4 address that module discovery is sent to; may be given more than "
                     "once (default %1 and the broadcast address of every network card).")
             .arg(defaults.broadcastAddress.toString())},
        {{QStringLiteral("port")},
         QStringLiteral("N"),
         QObject::tr("UDP port the modules listen on (default %1).").arg(defaults.modulePort)},
        {{QStringLiteral("h"), QStringLiteral("help")}, {}, QObject::tr("Displays this help.")},
        {{QStringLiteral("v"), QStringLiteral("version")},
         {},
         QObject::tr("Displays version information.")},
    };
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QObject::tr("Finds, reads, edits and programs Quorvel Ethernet I/O modules."));
    QStringList known;
    for (const OptionDoc& option : utilityOptions()) {
        parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
        known << option.names;
    }
    const QString broadcast = QStringLiteral("broadcast");
    const QString port = QStringLiteral("port");

    // Sets the failure on result and returns a copy of it, so each error path is a single return
    // statement.
    auto fail = [&](const QString& why) {
        result.action = CommandLine::Action::Fail;
        result.text = why;
        return result;
    };

    if (!parser.parse(withoutToolkitOptions(arguments))) {
        // An unknown option gets unknownOptionText, which is given the known names; any other
        // parse error keeps the parser's own text.
        const QStringList unknown = parser.unknownOptionNames();
        return fail(unknown.isEmpty() ? parser.errorText()
                                      : unknownOptionText(unknown.constFirst(), known));
    }
    if (parser.isSet(QStringLiteral("help"))) {
        result.action = CommandLine::Action::ShowHelp;
        // Read before any application object exists, the parser cannot know the program's name.
        const QString program = arguments.isEmpty() ? QStringLiteral("quorvel-utility")
                                                    : QFileInfo(arguments.constFirst()).fileName();
        result.text = parser.helpText().replace(QStringLiteral("<executable_name>"), program) +
                      u'\n' +
                      wrapText(QObject::tr("The toolkit's own options (-platform, -display, "
                                           "-style, -geometry and the others) are passed to it."));
        return result;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        result.action = CommandLine::Action::ShowVersion;
        result.text = QStringLiteral("quorvel-utility " QUORVEL_VERSION);
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QObject::tr("unexpected argument \"%1\"")
                        .arg(parser.positionalArguments().constFirst()));

    const QStringList addresses = parser.values(broadcast);
    // Any --broadcast turns discoverOnEveryCard off; with none given it stays on, and the default
    // broadcast address is kept.
    result.options.endpoint.discoverOnEveryCard = addresses.isEmpty();
    for (int i = 0; i < addresses.size(); ++i) {
        const QString address = addresses.at(i).trimmed();
        QHostAddress host;
        // setAddress also accepts IPv6 text, so the protocol is checked as well.
        if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QObject::tr("--broadcast needs an IPv4 address in dotted-decimal form, "
                                    "not \"%1\".")
                            .arg(address));
        if (i == 0)
            result.options.endpoint.broadcastAddress = host;
        else
            result.options.endpoint.moreDiscoveryAddresses << host;
    }

    // Without --port, the module port keeps the LinkEndpoint default.
    if (!parser.isSet(port))
        return result;
    bool ok = false;
    // The value is trimmed before parsing, so " 502 " is accepted; "70000" parses but fails the
    // range check, and "abc" fails the parse.
    const uint portNumber = parser.value(port).trimmed().toUInt(&ok);
    if (!ok || portNumber < 1 || portNumber > 65535)
        return fail(QObject::tr("--port needs a number from 1 to 65535, not \"%1\".")
                        .arg(parser.value(port)));
    result.options.endpoint.modulePort = static_cast<quint16>(portNumber);
    return result;
}

} // namespace quorvel
