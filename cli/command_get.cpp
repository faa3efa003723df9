/*
 * Implements get, which prints settings read from a module or a configuration file, either as
 * "name = value" lines or as a JSON object keyed by setting name. The requested names are checked
 * against what the source can hold before anything is loaded. A file asked for a setting it cannot
 * contain is therefore refused with exit 2 without being read. A module is read over a fresh UDP
 * transport, and any failure there exits 1.
 */
#include "cli/commands.h"
#include "cli/module_exchange.h"
#include "cli/setting_arguments.h"
#include "cli/settings_source.h"
#include "image/setting_values.h"
#include "link/datagrams.h"
#include "link/module_transport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

namespace {

void print(const Invocation& invocation, const LoadedSettings& loaded,
           const QList<const Setting*>& settings)
{
    if (invocation.options().isSet(QStringLiteral("json"))) {
        QJsonObject json;
        for (const Setting* s : settings)
            json.insert(s->name, settingJson(*s, loaded.image));
        invocation.out << QJsonDocument(json).toJson(QJsonDocument::Indented);
        return;
    }
    for (const Setting* s : settings)
        invocation.out << s->name << " = " << settingText(*s, loaded.image) << "\n";
}

} // namespace

void declareGet(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("HOST|FILE"),
                                 QStringLiteral("a module's IPv4 address or a configuration file"));
    parser.addPositionalArgument(
        QStringLiteral("NAME"),
        QStringLiteral("a setting or a group (autoscan, port.a); none: all"),
        QStringLiteral("[NAME...]"));
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the module's UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("print the settings as JSON")});
    parser.addOption({QStringLiteral("names"),
                      QStringLiteral("list every setting's name and the values it takes")});
}

int runGet(const Invocation& invocation)
{
    const QStringList words = invocation.options().positionalArguments();
    // --names stands alone: it lists the setting names without touching any source.
    if (invocation.options().isSet(QStringLiteral("names"))) {
        if (!words.isEmpty())
            return invocation.usageError(QStringLiteral("--names takes no HOST, FILE or NAME"));
        invocation.out << settingNamesText();
        return 0;
    }
    if (words.isEmpty())
        return invocation.usageError(QStringLiteral("give a HOST or a FILE"));
    const auto source = settingsSource(invocation, words.constFirst());
    if (!source)
        return 2;
    // The words after the source are setting or group names; none gives an empty list, which means
    // everything the source holds.
    auto settings = parseSettingNames(invocation, words.mid(1));
    if (!settings)
        return 2;
    for (const Setting* s : *settings) {
        // A LoadedSettings with an empty image answers holds() from its source alone, so this
        // check can run before the file or the module is loaded.
        if (!LoadedSettings{*source, {}}.holds(*s)) {
            invocation.err << "quorvelctl get: a configuration file holds no " << s->name
                           << " (image bytes " << s->firstByte << " to " << s->lastByte()
                           << "); get it from the module\n";
            return 2;
        }
    }
    // Parsed for files as well, so a bad --port is refused either way.
    const auto port = modulePort(invocation);
    if (!port)
        return 2;

    std::optional<LoadedSettings> loaded;
    if (!source->isModule) {
        loaded = loadFileSource(invocation, *source);
        if (!loaded)
            return 2;
    } else {
        ModuleTransport transport(*port, SessionOptions{});
        if (!transport.open()) {
            invocation.err << "quorvelctl get: cannot open a UDP socket: "
                           << transport.errorString() << "\n";
            return 1;
        }
        loaded = readModuleSource(invocation, *source, transport,
                                  QStringLiteral("No setting was printed."));
        if (!loaded)
            return 1;
    }
    // When no names were asked for, every setting within the bytes actually loaded is printed.
    print(invocation, *loaded,
          settings->isEmpty() ? byteSettingsIn(loaded->heldBytes()) : *settings);
    return 0;
}

} // namespace quorvel::cli
