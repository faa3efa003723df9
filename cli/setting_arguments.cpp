/*
 * Turns the words given to set and get into entries of the setting table, and refuses at the first
 * bad word with a message on the invocation's error stream and no result. parseAssignments splits
 * each NAME=VALUE, looks the name up and tries the value on a throwaway image, so only values the
 * setting accepts come back. parseSettingNames expands each name or group. Both send unknown names
 * through tellUnknownName. settingNamesText builds the listing that get --names prints.
 */
#include "cli/setting_arguments.h"

#include "image/setting_values.h"

#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace quorvel::cli {

void tellUnknownName(const Invocation& invocation, const QString& name)
{
    invocation.err << "quorvelctl " << invocation.command.command() << ": unknown setting \""
                   << name << "\"";
    // An empty result means no name is close enough, so only the pointer to get --names follows.
    const QString meant = nearestSettingName(name);
    if (!meant.isEmpty())
        invocation.err << "; did you mean \"" << meant << "\"?";
    invocation.err << "\n\"quorvelctl get --names\" lists every setting.\n";
}

std::optional<QList<SettingAssignment>> parseAssignments(const Invocation& invocation,
                                                         const QStringList& words)
{
    const QString command = QStringLiteral("quorvelctl ") + invocation.command.command();
    QList<SettingAssignment> assignments;
    QSet<QString> given;
    for (const QString& word : words) {
        const qsizetype equals = word.indexOf(u'=');
        // A result of -1 (no '=') and 0 (an empty name, as in "=5") are both refused; "a=" passes
        // with an empty value, which storeSettingText then judges.
        if (equals <= 0) {
            invocation.err << command << ": \"" << word
                           << "\" is not NAME=VALUE, e.g. autoscan.period=250\n";
            return std::nullopt;
        }
        const QString name = word.left(equals);
        const QString value = word.mid(equals + 1);
        const Setting* setting = findSetting(name);
        if (!setting) {
            tellUnknownName(invocation, name);
            return std::nullopt;
        }
        // This check follows the lookup, so an unknown name is reported as unknown, not as
        // repeated.
        if (given.contains(name)) {
            invocation.err << command << ": " << name << " is given twice; give it once\n";
            return std::nullopt;
        }
        given.insert(name);
        // A read-only name is refused before its value is tried, and the message uses
        // acceptedForms for it.
        if (setting->readOnly) {
            invocation.err << command << ": " << name << " is " << acceptedForms(*setting) << "\n";
            return std::nullopt;
        }
        // The image exists only to learn whether the value is accepted and is then dropped; the
        // assignment keeps the value as the text given.
        ConfigImage scratch;
        const QString problem = storeSettingText(*setting, value, scratch);
        if (!problem.isEmpty()) {
            invocation.err << command << ": " << name << ": \"" << value << "\" " << problem
                           << ". It takes " << acceptedForms(*setting) << ".\n";
            return std::nullopt;
        }
        assignments.append({setting, value});
    }
    return assignments;
}

std::optional<QList<const Setting*>> parseSettingNames(const Invocation& invocation,
                                                       const QStringList& names)
{
    QList<const Setting*> settings;
    for (const QString& name : names) {
        // A group name can yield several settings, appended in the order settingsNamed gives them;
        // the same setting named twice is not removed.
        const QList<const Setting*> named = settingsNamed(name);
        if (named.isEmpty()) {
            tellUnknownName(invocation, name);
            return std::nullopt;
        }
        settings += named;
    }
    return settings;
}

QString settingNamesText()
{
    // The eight lines of a byte share one entry.
    static const QRegularExpression line(QStringLiteral("\\.line\\.[0-7]"));
    QString text;
    QSet<QString> shown;
    for (const Setting& s : settingTable()) {
        QString name = s.name;
        // Any .line.0 to .line.7 becomes .line.N, so the eight lines of a byte collapse to the
        // first one met, which supplies the forms shown, and the set skips the other seven.
        name.replace(line, QStringLiteral(".line.N"));
        if (shown.contains(name))
            continue;
        shown.insert(name);
        text += name + QStringLiteral(": ") + acceptedForms(s) + u'\n';
    }
    text += QStringLiteral("N is a line 0 to 7 of its port.\n");
    return text;
}

} // namespace quorvel::cli
