/*
 * Implements the set command. It checks a HOST or FILE and the NAME=VALUE assignments, applies
 * them in order to a copy of the current configuration image, and prints a before → after line for
 * each one. It then saves the changed image as the file, or writes to the module only the words
 * that differ. Every command-line check runs before a file is touched or a datagram is sent. A dry
 * run reports what would change and writes nothing. Exit codes are 2 for bad input, 1 for a failed
 * read, save or write, and 0 otherwise.
 */
#include "cli/commands.h"
#include "cli/module_exchange.h"
#include "cli/setting_arguments.h"
#include "cli/settings_source.h"
#include "config_file/config_file_writer.h"
#include "image/setting_values.h"
#include "link/datagrams.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/settings_write.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace quorvel::cli {

namespace {

// Makes each assignment in turn; a line per assignment says what it changed.
struct Applied
{
    // Starts as a copy of the loaded image and takes each assignment on top. If a setting is given
    // twice, the second assignment works on the first one's result.
    ConfigImage image;
    // One newline-terminated line per assignment, printed exactly as it stands.
    QString lines;
    // Counts assignments, not bytes or words: two assignments that each change a byte count 2.
    int changed = 0; // assignments that changed a byte
};

// Compares the whole image before and after each store. An assignment counts as changed only if
// some byte differs, so giving a setting the value it already holds prints "(unchanged)" and
// leaves the count as it was.
Applied applyAssignments(const ConfigImage& start, const QList<SettingAssignment>& assignments)
{
    Applied applied{start, {}, 0};
    for (const SettingAssignment& a : assignments) {
        // Kept as a full copy because the store changes the image in place, and only this copy can
        // show whether anything moved.
        const ConfigImage before = applied.image;
        const QString beforeText = settingText(*a.setting, before);
        storeSettingText(*a.setting, a.value, applied.image);
        // Read back from the image instead of echoing the typed value, so the line shows the value
        // as it was actually stored.
        const QString afterText = settingText(*a.setting, applied.image);
        if (applied.image == before) {
            applied.lines += QStringLiteral("%1: %2 (unchanged)\n").arg(a.setting->name, afterText);
            continue;
        }
        ++applied.changed;
        applied.lines +=
            QStringLiteral("%1: %2 → %3\n").arg(a.setting->name, beforeText, afterText);
    }
    return applied;
}

// Picks the singular only for exactly one: 1 gives "1 setting", while 0 and 3 give "0 settings"
// and "3 settings".
QString settingsCount(int n)
{
    return n == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(n);
}

// Returns 2 when the file cannot be loaded, because that is an input problem. Returns 1 only when
// the save fails.
int setInFile(const Invocation& invocation, const SettingsSource& source,
              const QList<SettingAssignment>& assignments)
{
    const auto loaded = loadFileSource(invocation, source);
    if (!loaded)
        return 2;
    const Applied applied = applyAssignments(loaded->image, assignments);
    invocation.out << loaded->label() << ":\n" << applied.lines;
    // Checked before the nothing-to-change case, so a dry run always reports its count, even "0
    // settings would change".
    if (invocation.options().isSet(QStringLiteral("dry-run"))) {
        invocation.out << "Dry run: " << settingsCount(applied.changed)
                       << " would change; the file was not saved.\n";
        return 0;
    }
    if (applied.changed == 0) {
        invocation.out << "Nothing to change; the file was left as it was.\n";
        return 0;
    }
    // The same save as the window's: a whole new file replaces the old one, or nothing does.
    const ConfigFileResult saved = saveConfigFile(source.text, applied.image);
    // Uses exit code 1 because the input was fine and the save itself failed.
    if (!saved.ok) {
        invocation.err << "quorvelctl set: " << saved.error << "\n";
        return 1;
    }
    invocation.out << settingsCount(applied.changed) << " changed and saved.\n";
    return 0;
}

// Example: {7} gives "word 7" and {3, 9, 12} gives "words 3, 9, 12". Every caller here passes a
// non-empty list.
QString wordList(const QList<int>& words)
{
    QStringList numbers;
    for (int n : words)
        numbers << QString::number(n);
    return (words.size() == 1 ? QStringLiteral("word ") : QStringLiteral("words ")) +
           numbers.join(QStringLiteral(", "));
}

// Always returns 1, so callers can return its result directly. The partWritten flag chooses
// between warning that the listed words may be mixed and saying the module is as it was. A
// write-disable error is added in either case.
int tellFailure(const Invocation& invocation, const QString& module, const WriteOutcome& outcome,
                const QList<int>& words)
{
    QTextStream& err = invocation.err;
    err << "quorvelctl set: " << module << ": " << outcome.message << "\n";
    if (outcome.partWritten)
        err << module << " was left part-written: of " << wordList(words)
            << " some may hold the new value and some the old. Run the same set again.\n";
    else
        err << "The settings of " << module << " are as they were.\n";
    if (!outcome.writeDisableError.isEmpty())
        err << outcome.writeDisableError << "\n";
    return 1;
}

// Opens a UDP transport, reads the module's current image and applies the assignments to a copy.
// It then writes and verifies only the words that differ. A socket or read failure returns 1,
// because both happen after all input was accepted.
int setInModule(const Invocation& invocation, const SettingsSource& source, quint16 port,
                const QList<SettingAssignment>& assignments)
{
    ModuleTransport transport(port, SessionOptions{});
    if (!transport.open()) {
        invocation.err << "quorvelctl set: cannot open a UDP socket: " << transport.errorString()
                       << "\n";
        return 1;
    }
    QElapsedTimer clock;
    // Started before the read, so the reported seconds cover the read, the write and the verify.
    clock.start();
    const auto loaded =
        readModuleSource(invocation, source, transport, QStringLiteral("Nothing was written."));
    if (!loaded)
        return 1;
    const Applied applied = applyAssignments(loaded->image, assignments);
    // Compares the module's image with the changed copy. Only the word numbers listed here are
    // sent.
    const QList<int> words = settingsWriteWords(loaded->image, applied.image, true);
    const QString module = loaded->label();
    invocation.out << module << ":\n" << applied.lines;
    if (invocation.options().isSet(QStringLiteral("dry-run"))) {
        invocation.out << "Dry run: " << settingsCount(applied.changed) << " would change"
                       << (words.isEmpty() ? QString()
                                           : QStringLiteral(" (") + wordList(words) + u')')
                       << "; nothing was written.\n";
        return 0;
    }
    // Reached only outside a dry run. With no differing word, nothing is sent at all.
    if (words.isEmpty()) {
        invocation.out << "Nothing to change; nothing was written.\n";
        return 0;
    }
    const ConfigImage& target = applied.image;
    // The lambda holds a reference to the changed image, which lives until the function returns.
    // writeModule asks it for the new value of each word it writes.
    const WriteOutcome outcome = writeModule(transport.session(source.host), words,
                                             [&target](int n) { return target.word(n); });
    if (!outcome.ok)
        return tellFailure(invocation, module, outcome, words);
    // Example: two settings changed in words 4 and 9, with one resend over 0.84 s, print "2
    // settings changed: 2 of words 4, 9 written and verified, 1 retry, 0.8 s".
    invocation.out << QStringLiteral("%1 changed: %2 of %3 written and verified, %4 %5, %6 s\n")
                          .arg(settingsCount(applied.changed))
                          .arg(outcome.wordsWritten)
                          .arg(wordList(words))
                          .arg(outcome.retries)
                          .arg(outcome.retries == 1 ? QStringLiteral("retry")
                                                    : QStringLiteral("retries"))
                          .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1);
    // The settings were written and verified, but a write-disable error still makes the exit code
    // 1, after the success line.
    if (!outcome.writeDisableError.isEmpty()) {
        invocation.err << "quorvelctl set: " << outcome.writeDisableError << "\n";
        return 1;
    }
    return 0;
}

} // namespace

void declareSet(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("HOST|FILE"),
                                 QStringLiteral("a module's IPv4 address, or a configuration "
                                                "file to change in place"));
    // The third argument is the syntax shown in usage, so the help shows that several assignments
    // may follow.
    parser.addPositionalArgument(QStringLiteral("NAME=VALUE"),
                                 QStringLiteral("a setting and its new value, e.g. "
                                                "autoscan.period=250 (\"get --names\" lists them)"),
                                 QStringLiteral("NAME=VALUE..."));
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the module's UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
    parser.addOption({QStringLiteral("dry-run"),
                      QStringLiteral("print what would change; read the module, write nothing")});
}

// Here "words" are the command-line arguments, not configuration words: the first names the source
// and the rest are assignments. The port is checked even when the source is a file, so a bad
// --port fails either way. Each check failure exits 2.
int runSet(const Invocation& invocation)
{
    const QStringList words = invocation.options().positionalArguments();
    if (words.size() < 2)
        return invocation.usageError(
            QStringLiteral("give a HOST or a FILE and at least one NAME=VALUE"));
    // Everything on the command line is checked before anything is sent.
    const auto source = settingsSource(invocation, words.constFirst());
    if (!source)
        return 2;
    const auto assignments = parseAssignments(invocation, words.mid(1));
    if (!assignments)
        return 2;
    const auto port = modulePort(invocation);
    if (!port)
        return 2;
    if (!source->isModule)
        return setInFile(invocation, *source, *assignments);
    return setInModule(invocation, *source, *port, *assignments);
}

} // namespace quorvel::cli
