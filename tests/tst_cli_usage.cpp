// The three programs' command lines as a user meets them: a near miss is answered with the
// name meant, an argument nobody asked for is named, help fits a terminal of 80 columns, and the
// manual pages and bash completion made at build time say what --help says.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Result of one program run. exitCode stays -1 when the process did not finish in time and is -2
// when it crashed; out and err hold standard output and error decoded as UTF-8.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Paths come from macros the build defines; any name other than the first two falls back to the
// utility.
QString executable(const QString& program)
{
    if (program == QLatin1String("quorvelctl"))
        return QStringLiteral(QUORVELCTL_EXE);
    if (program == QLatin1String("quorvel-sim"))
        return QStringLiteral(QUORVEL_SIM_EXE);
    return QStringLiteral(QUORVEL_UTILITY_EXE);
}

// Runs one of the programs without a display: whatever is tested here is answered before the
// utility would need one.
Run run(const QString& program, const QStringList& args, const QString& workDir = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All three variables are removed, so the run has no display to find from the environment,
    // whichever kind the test machine has.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);
    // An empty workDir leaves the child in the test's own working directory.
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(executable(program), args);
    Run r;
    // After 30 s the process is killed and reaped; exitCode stays -1 and err says so, which no
    // expected value in these tests matches.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // Qt's exit code only means something after a normal exit, so a crash is marked with -2
    // instead.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// Reads command names from quorvelctl --help: the block after the "Commands:" line up to the first
// blank line. Only lines indented by exactly two spaces count, and each gives its first word, e.g.
// "  read HOST ..." gives "read". Deeper-indented continuation lines are skipped. The result is
// empty when --help has no such block.
QStringList commandNames()
{
    const QString list = run(QStringLiteral("quorvelctl"), {QStringLiteral("--help")}).out;
    QStringList names;
    const QString table =
        list.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    for (const QString& line : table.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("  ")) && line.at(2) != u' ')
            names << line.simplified().section(u' ', 0, 0);
    return names;
}

// The option names a help text lists in its "Options:" table, as spelled there: "-o", "--port";
// without a table, those of its usage lines ("quorvelctl -h | --help | -v | --version").
QStringList helpOptions(const QString& help)
{
    QStringList names;
    // Without an Options: table, only the first paragraph, up to the first blank line, is searched
    // for words that start with a dash right after a space. For "quorvelctl -h | --help | -v |
    // --version" this gives -h, --help, -v and --version.
    if (!help.contains(QStringLiteral("\nOptions:\n"))) {
        static const QRegularExpression word(QStringLiteral("(?<= )-[-\\w]+"));
        for (auto it = word.globalMatch(help.section(QStringLiteral("\n\n"), 0, 0)); it.hasNext();)
            names << it.next().captured();
        return names;
    }
    const QString table = help.section(QStringLiteral("\nOptions:\n"), 1);
    // MultilineOption makes ^ match at each line, so every table line starting with two spaces and
    // a dash gives its first name. When it is written as "-o, --out", the long name after the
    // comma is taken too. Lines indented further are continuation text and do not match.
    static const QRegularExpression name(QStringLiteral("^  (-[-\\w]+)(?:, (--[-\\w]+))?"),
                                         QRegularExpression::MultilineOption);
    for (auto it = name.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        names << m.captured(1);
        if (!m.captured(2).isEmpty())
            names << m.captured(2);
    }
    return names;
}

// Reads a file made at build time in QUORVEL_DOC_DIR. An empty string means it could not be
// opened, and the tests treat that as "not made".
QString docFile(const QString& name)
{
    QFile file(QStringLiteral(QUORVEL_DOC_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What bash offers for the words of a command line, the last one being completed, through the
// generated completion script alone.
QStringList complete(const QString& program, const QStringList& words, const QString& workDir)
{
    // The script sources the completion file given as $1, then shifts so $1 is the program. It
    // sets COMP_WORDS to the program followed by the words, with COMP_CWORD on the last one. It
    // finds the function that complete -F registered for the program and calls it the way bash
    // does, with the program, the current word and the one before. It then prints each COMPREPLY
    // entry on a line of its own.
    const QString script = QStringLiteral(
        "source \"$1\"; shift\n"
        "COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "f=$(complete -p \"$1\" | sed 's/.*-F \\([^ ]*\\) .*/\\1/')\n"
        "\"$f\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess bash;
    bash.setWorkingDirectory(workDir);
    // After -c and the script, "bash" becomes $0. Then come the completion file's path (empty when
    // the file was not made), the program name, and the words.
    bash.start(
        QStringLiteral("bash"),
        QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                    docFile(program + QStringLiteral(".bash")).isEmpty()
                        ? QString()
                        : QStringLiteral(QUORVEL_DOC_DIR "/") + program + QStringLiteral(".bash"),
                    program} +
            words);
    // A hung bash yields a one-entry list that no expected list equals.
    if (!bash.waitForFinished(10000))
        return {QStringLiteral("bash did not finish")};
    QStringList offered =
        QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Sorted, so the comparison does not depend on the order the completion function fills
    // COMPREPLY in; the expected lists are written in sorted order.
    offered.sort();
    return offered;
}

} // namespace

class TestCliUsage : public QObject
{
    Q_OBJECT
private slots:
    void usageErrorsSayWhatWasMeant_data();
    void usageErrorsSayWhatWasMeant();
    void simulatorUsageErrorIsOneLineAndAHint();
    void helpFitsEightyColumns_data();
    void helpFitsEightyColumns();
    void versionsAndHelpOfTheUtility_data();
    void versionsAndHelpOfTheUtility();
    void backupUsageShowsTheFolderAsRequired();
    void manualPagesSayWhatHelpSays_data();
    void manualPagesSayWhatHelpSays();
    void manualListsEveryCommandWithItsOptions();
    void manualShowsAnExampleOfEveryCommand();
    void manualPagesRenderWithoutWarnings();
    void completionOffersCommandsOptionsAndFiles_data();
    void completionOffersCommandsOptionsAndFiles();
    void completionKnowsEveryCommandsOptions();
};

// Each row gives a program, its arguments and the exact first line it must print to standard
// error. The near misses are one swapped pair of letters or one missing letter away from a real
// name. Names far from every real one get no suggestion.
void TestCliUsage::usageErrorsSayWhatWasMeant_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine"); // of standard error

    const QString ctl = QStringLiteral("quorvelctl");
    const QString sim = QStringLiteral("quorvel-sim");
    const QString utility = QStringLiteral("quorvel-utility");
    QTest::newRow("swapped letters in a command")
        << ctl << QStringList{"hlep"}
        << "quorvelctl: unknown command \"hlep\"; did you mean \"help\"?";
    QTest::newRow("a letter missing from a command")
        << ctl << QStringList{"rebot", "127.0.0.9"}
        << "quorvelctl: unknown command \"rebot\"; did you mean \"reboot\"?";
    QTest::newRow("a command nothing like any")
        << ctl << QStringList{"fly"} << "quorvelctl: unknown command \"fly\"";
    QTest::newRow("a program option")
        << ctl << QStringList{"--verison"}
        << "quorvelctl: unknown option --verison; did you mean --version?";
    QTest::newRow("a command's option")
        << ctl << QStringList{"read", "127.0.0.9", "--jsno"}
        << "quorvelctl read: unknown option --jsno; did you mean --json?";
    // --port is an option of other commands but not of show, and is reported as unknown without a
    // suggestion.
    QTest::newRow("an option of another command is no near miss")
        << ctl << QStringList{"show", "a.cfg", "--port", "1"}
        << "quorvelctl show: unknown option --port";
    QTest::newRow("a far option") << ctl << QStringList{"discover", "--fast"}
                                  << "quorvelctl discover: unknown option --fast";
    QTest::newRow("an argument to a command that takes none")
        << ctl << QStringList{"discover", "--wait", "0", "extra"}
        << "quorvelctl discover: unexpected argument \"extra\"";
    // backup takes its folder through --out-dir, so a host after it is an argument backup does not
    // take.
    QTest::newRow("an argument to backup")
        << ctl << QStringList{"backup", "--out-dir", ".", "127.0.0.9"}
        << "quorvelctl backup: unexpected argument \"127.0.0.9\"";
    QTest::newRow("simulator option")
        << sim << QStringList{"--modles", "2"}
        << "quorvel-sim: unknown option --modles; did you mean --modules?";
    QTest::newRow("simulator argument")
        << sim << QStringList{"modules"} << "quorvel-sim: unexpected argument \"modules\"";
    QTest::newRow("utility option")
        << utility << QStringList{"--prot", "2424"}
        << "quorvel-utility: unknown option --prot; did you mean --port?";
    QTest::newRow("utility argument") << utility << QStringList{"127.0.0.9"}
                                      << "quorvel-utility: unexpected argument \"127.0.0.9\"";
}

// A command line that does not fit ends with exit code 2 before anything starts, and its first
// line on standard error says what was wrong and, for a near miss, what was meant.
void TestCliUsage::usageErrorsSayWhatWasMeant()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);
    QTemporaryDir dir;
    // Run in an empty temporary folder, so the result cannot depend on files in the test's own
    // folder.
    const Run r = run(program, args, dir.path());
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    // Only the first line of standard error is compared; whatever usage text follows it is left
    // alone, except for the check below.
    QCOMPARE(r.err.section(u'\n', 0, 0), firstLine);
    // A near miss is answered by the name meant, without the whole list below it.
    if (firstLine.contains(QStringLiteral("did you mean")))
        QVERIFY2(!r.err.contains(QStringLiteral("\nCommands:\n")), qPrintable(r.err));
}

// A bad value rather than a bad name: --loss 2 lies outside 0 to 1. The whole of standard error
// must be exactly these two lines, with no option list after them.
void TestCliUsage::simulatorUsageErrorIsOneLineAndAHint()
{
    const Run r =
        run(QStringLiteral("quorvel-sim"), {QStringLiteral("--loss"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err, QStringLiteral("quorvel-sim: --loss takes a probability from 0 to 1\n"
                                   "Usage: quorvel-sim [options]; \"quorvel-sim --help\" lists "
                                   "them.\n"));
}

// One row for each program's --help, plus two for each quorvelctl command that --help lists: its
// help page (exit 0) and the usage printed after a bad option (exit 2). The rows come from
// commandNames, so a command added to the table is checked without editing this list.
void TestCliUsage::helpFitsEightyColumns_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("quorvelctl --help") << "quorvelctl" << QStringList{"--help"} << 0;
    for (const QString& command : commandNames()) {
        QTest::addRow("help %s", qPrintable(command))
            << "quorvelctl" << QStringList{"help", command} << 0;
        // The usage shown after an error, too.
        QTest::addRow("%s with a bad option", qPrintable(command))
            << "quorvelctl" << QStringList{command, "--no-such-option"} << 2;
    }
    QTest::newRow("quorvel-sim --help") << "quorvel-sim" << QStringList{"--help"} << 0;
    QTest::newRow("quorvel-utility --help") << "quorvel-utility" << QStringList{"--help"} << 0;
}

void TestCliUsage::helpFitsEightyColumns()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const Run r = run(program, args);
    QCOMPARE(r.exitCode, exitCode);
    // Both streams are joined, so the check covers the text whichever stream a run writes it to,
    // including the rows that end with exit code 2.
    const QString text = r.out + r.err;
    QVERIFY(!text.isEmpty());
    // Width is counted in UTF-16 units with QString::size: a line of 80 ASCII characters passes
    // and one of 81 fails.
    for (const QString& line : text.split(u'\n'))
        QVERIFY2(line.size() <= 80,
                 qPrintable(QStringLiteral("%1 columns: %2").arg(line.size()).arg(line)));
}

// The version must be the build's QUORVEL_VERSION, given through -v as well as --version, with
// nothing on standard error.
void TestCliUsage::versionsAndHelpOfTheUtility_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << "quorvel-utility " QUORVEL_VERSION "\n"
                               << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << "quorvel-utility " QUORVEL_VERSION "\n"
                        << "";
    // The toolkit's option list is not shown, so it is not offered.
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 2 << ""
                                << "quorvel-utility: unknown option --help-all\n";
}

void TestCliUsage::versionsAndHelpOfTheUtility()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run(QStringLiteral("quorvel-utility"), args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
    // The other two programs must print their own name followed by the same version.
    for (const QString& program : {QStringLiteral("quorvelctl"), QStringLiteral("quorvel-sim")})
        QCOMPARE(run(program, {QStringLiteral("--version")}).out,
                 program + QStringLiteral(" " QUORVEL_VERSION "\n"));
}

void TestCliUsage::backupUsageShowsTheFolderAsRequired()
{
    const Run r =
        run(QStringLiteral("quorvelctl"), {QStringLiteral("help"), QStringLiteral("backup")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("usage: quorvelctl backup --out-dir DIR [")),
             qPrintable(r.out));
    // Every other option stays in brackets.
    const QString usage = r.out.section(QStringLiteral("\n\n"), 0, 0).simplified();
    // Exactly one "--" stands outside brackets. For example, a usage with three "--" of which two
    // follow "[" passes, leaving --out-dir as the only option shown without brackets.
    QCOMPARE(usage.count(QStringLiteral("--")), usage.count(QStringLiteral("[--")) + 1);
}

void TestCliUsage::manualPagesSayWhatHelpSays_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("helpArgs");
    QTest::newRow("quorvelctl") << "quorvelctl" << QStringList{"--help"};
    QTest::newRow("quorvel-sim") << "quorvel-sim" << QStringList{"--help"};
    QTest::newRow("quorvel-utility") << "quorvel-utility" << QStringList{"--help"};
}

// Each manual page has the sections a user looks for, and lists each option --help lists.
void TestCliUsage::manualPagesSayWhatHelpSays()
{
    QFETCH(QString, program);
    QFETCH(QStringList, helpArgs);
    const QString page = docFile(program + QStringLiteral(".1"));
    QVERIFY2(!page.isEmpty(), qPrintable(program + QStringLiteral(".1 was not made")));
    // toUpper returns a copy, so this only checks the heading. For quorvel-sim the page must begin
    // ".TH QUORVEL\-SIM 1 ".
    QVERIFY(page.startsWith(QStringLiteral(".TH ") +
                            program.toUpper().replace(u'-', QStringLiteral("\\-")) +
                            QStringLiteral(" 1 ")));
    // The .TH line must also carry the program name, hyphens escaped, and the version as one
    // quoted field.
    QVERIFY(page.contains(QStringLiteral("\" \"") + program.replace(u'-', QStringLiteral("\\-")) +
                          QStringLiteral(" " QUORVEL_VERSION "\"")));
    // Each of the six sections must appear as its own .SH line; EXIT STATUS is quoted because it
    // holds a space.
    for (const char* section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n",
                                ".SH OPTIONS\n", ".SH EXAMPLES\n", ".SH \"EXIT STATUS\"\n"})
        QVERIFY2(page.contains(QLatin1String(section)), section);
    const QString exitStatus = page.section(QStringLiteral(".SH \"EXIT STATUS\"\n"), 1);
    // Exit code 2, the one every usage error ends with, must be listed in bold as a .TP entry.
    QVERIFY(exitStatus.contains(QStringLiteral(".TP\n\\fB2\\fR\n")));

    const Run help = run(program, helpArgs);
    QCOMPARE(help.exitCode, 0);
    // OPTIONS runs from its heading to the next line starting with .SH.
    const QString options = page.section(QStringLiteral(".SH OPTIONS\n"), 1)
                                .section(u'\n' + QStringLiteral(".SH "), 0, 0);
    const QStringList names = helpOptions(help.out);
    // Requiring at least two names means a help whose table was not parsed cannot pass by checking
    // nothing.
    QVERIFY(names.size() >= 2);
    // Each name is looked for in bold with escaped hyphens, e.g. --port as \fB\-\-port\fR; the
    // loop variable is a copy, so replace does not touch the list.
    for (QString name : names)
        QVERIFY2(options.contains(QStringLiteral("\\fB") +
                                  name.replace(u'-', QStringLiteral("\\-")) +
                                  QStringLiteral("\\fR")),
                 qPrintable(name));
}

// A command added to the table appears in the manual with its usage and each of its options.
void TestCliUsage::manualListsEveryCommandWithItsOptions()
{
    const QString page = docFile(QStringLiteral("quorvelctl.1"));
    const QStringList commands = commandNames();
    // At least eight commands, so a broken parse of --help fails here rather than looping over
    // nothing.
    QVERIFY(commands.size() >= 8);
    for (const QString& command : commands) {
        const QString escaped = QString(command).replace(u'-', QStringLiteral("\\-"));
        // A command's section runs from its .SS line to the next line beginning with .S, which
        // catches both the next .SS and the next .SH.
        const QString section = page.section(QStringLiteral("\n.SS ") + escaped + u'\n', 1)
                                    .section(QStringLiteral("\n.S"), 0, 0);
        QVERIFY2(!section.isEmpty(), qPrintable(command));
        const Run help = run(QStringLiteral("quorvelctl"), {QStringLiteral("help"), command});
        const QString usage = help.out.section(QStringLiteral("\n\n"), 0, 0).simplified();
        QVERIFY2(
            section.contains(QStringLiteral("\\fBquorvelctl ") + escaped + QStringLiteral("\\fR")),
            qPrintable(section));
        // The second line of the section is taken as the usage. With the font escapes removed and
        // \- turned back into -, it must equal the help's first paragraph with "usage: " in front.
        QString manUsage = section.section(u'\n', 1, 1);
        manUsage.remove(QStringLiteral("\\fB")).remove(QStringLiteral("\\fR"));
        QCOMPARE(QStringLiteral("usage: ") +
                     manUsage.replace(QStringLiteral("\\-"), QStringLiteral("-")),
                 usage);
        for (QString name : helpOptions(help.out))
            QVERIFY2(section.contains(QStringLiteral("\\fB") +
                                      name.replace(u'-', QStringLiteral("\\-")) +
                                      QStringLiteral("\\fR")),
                     qPrintable(command + u' ' + name));
    }
}

void TestCliUsage::manualShowsAnExampleOfEveryCommand()
{
    // The EXAMPLES section runs to the next .SH heading.
    const QString examples = docFile(QStringLiteral("quorvelctl.1"))
                                 .section(QStringLiteral("\n.SH EXAMPLES\n"), 1)
                                 .section(QStringLiteral("\n.SH "), 0, 0);
    QVERIFY(!examples.isEmpty());
    for (const QString& command : commandNames()) {
        // help is the one command exempt from needing an example.
        if (command == QStringLiteral("help"))
            continue;
        const QString escaped = QString(command).replace(u'-', QStringLiteral("\\-"));
        QVERIFY2(examples.contains(QStringLiteral("\\fBquorvelctl ") + escaped + u' '),
                 qPrintable(command));
    }
}

// man's own check, as the package checker runs it: no warning about the source or the layout.
void TestCliUsage::manualPagesRenderWithoutWarnings()
{
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        QSKIP("man is not installed");
    for (const char* program : {"quorvel-utility", "quorvelctl", "quorvel-sim"}) {
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These fix the width and character set the page is rendered with, whatever terminal and
        // locale the tests run under.
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        man.setProcessEnvironment(env);
        // -l renders the given file rather than an installed page, and --warnings asks groff for
        // its warnings; -E UTF-8 and -Tutf8 set the input encoding and the output device.
        man.start(
            QStringLiteral("man"),
            {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
             QStringLiteral("-l"), QStringLiteral("-Tutf8"), QStringLiteral("-Z"),
             QStringLiteral(QUORVEL_DOC_DIR "/") + QLatin1String(program) + QStringLiteral(".1")});
        QVERIFY(man.waitForFinished(30000));
        QCOMPARE(man.exitCode(), 0);
        QVERIFY(!man.readAllStandardOutput().isEmpty());
        // Any warning about the source or the layout goes to standard error. A page passes only
        // when that stays empty and something was rendered.
        QCOMPARE(QString::fromUtf8(man.readAllStandardError()), QString());
    }
}

void TestCliUsage::completionOffersCommandsOptionsAndFiles_data()
{
    // The completion runs in a folder holding "sub/", "a.cfg", "b.bin" and "with space.cfg".
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("words"); // the last one is being completed
    QTest::addColumn<QStringList>("offered");

    const QString ctl = QStringLiteral("quorvelctl");
    // A FILE.cfg is offered .cfg files and folders, so the user can walk into a folder; b.bin is
    // left out.
    const QStringList cfgAndFolders{"a.cfg", "sub", "with space.cfg"};
    // A plain FILE value is offered every entry in the folder.
    const QStringList everything{"a.cfg", "b.bin", "sub", "with space.cfg"};
    QTest::newRow("commands") << ctl << QStringList{"re"} << QStringList{"read", "reboot"};
    QTest::newRow("program options") << ctl << QStringList{"--v"} << QStringList{"--version"};
    QTest::newRow("a command's options")
        << ctl << QStringList{"read", "--i"} << QStringList{"--image"};
    QTest::newRow("FILE.cfg value")
        << ctl << QStringList{"read", "127.0.0.9", "-o", ""} << cfgAndFolders;
    QTest::newRow("FILE value") << ctl << QStringList{"read", "--image", ""} << everything;
    // "=" stands as a word of its own, as bash's default COMP_WORDBREAKS splits --image=w at the
    // equals sign; the word after it is completed as the file.
    QTest::newRow("FILE value after =")
        << ctl << QStringList{"read", "--image", "=", "w"} << QStringList{"with space.cfg"};
    // HOST and number values get no file names: the expected list is empty.
    QTest::newRow("no file names for a HOST") << ctl << QStringList{"read", ""} << QStringList{};
    QTest::newRow("no file names for a number")
        << ctl << QStringList{"read", "--port", ""} << QStringList{};
    QTest::newRow("FILE.cfg argument after HOST")
        << ctl << QStringList{"write", "127.0.0.9", "--port", "5", ""} << cfgAndFolders;
    QTest::newRow("FILE.cfg argument") << ctl << QStringList{"show", ""} << cfgAndFolders;
    QTest::newRow("DIR value") << ctl << QStringList{"backup", "--out-dir", ""}
                               << QStringList{"sub"};
    QTest::newRow("FILE.cfg argument after --hosts")
        << ctl << QStringList{"write", "--hosts", "127.0.0.9,127.0.0.10", ""} << cfgAndFolders;
    // --hosts=@b.bin gives the hosts from a file. The next word is the FILE.cfg argument, so only
    // the .cfg starting with w is offered.
    QTest::newRow("FILE.cfg argument after --hosts=@FILE")
        << ctl << QStringList{"write", "--changed-only", "--hosts", "=", "@b.bin", "w"}
        << QStringList{"with space.cfg"};
    // Once the hosts and the FILE.cfg are given, nothing more is offered.
    QTest::newRow("nothing after the FILE.cfg of --hosts")
        << ctl << QStringList{"write", "--hosts", "127.0.0.9", "a.cfg", ""} << QStringList{};
    // After --hosts, a word beginning with @ is completed as a file name with the @ kept.
    QTest::newRow("a list of hosts from a file")
        << ctl << QStringList{"write", "--hosts", "@b"} << QStringList{"@b.bin"};
    QTest::newRow("commands after help")
        << ctl << QStringList{"help", "p"} << QStringList{"program-mac"};
    QTest::newRow("simulator options") << "quorvel-sim" << QStringList{"--s"}
                                       << QStringList{"--seed", "--silent-module", "--state-dir"};
    QTest::newRow("simulator folder")
        << "quorvel-sim" << QStringList{"--state-dir", ""} << QStringList{"sub"};
    QTest::newRow("simulator log file")
        << "quorvel-sim" << QStringList{"--log", "b"} << QStringList{"b.bin"};
    // The expected list must match exactly, so these four are all the utility may offer for "--".
    QTest::newRow("utility options") << "quorvel-utility" << QStringList{"--"}
                                     << QStringList{"--broadcast", "--help", "--port", "--version"};
}

void TestCliUsage::completionOffersCommandsOptionsAndFiles()
{
    QFETCH(QString, program);
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    // A fresh folder holding exactly the entries the rows expect, so completion sees no other
    // files.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    for (const char* name : {"a.cfg", "b.bin", "with space.cfg"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        // Opening for writing creates each file, left empty when file goes out of scope.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(complete(program, words, dir.path()), offered);
}

// Whatever commands the table holds, each is completed, and so is each option its help lists.
void TestCliUsage::completionKnowsEveryCommandsOptions()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    QTemporaryDir dir;
    QStringList commands = commandNames();
    commands.sort();
    // An empty first word must offer exactly the commands --help lists, sorted the way complete
    // sorts its result.
    QCOMPARE(complete(QStringLiteral("quorvelctl"), {QString()}, dir.path()), commands);
    for (const QString& command : commands) {
        QStringList options =
            helpOptions(run(QStringLiteral("quorvelctl"), {QStringLiteral("help"), command}).out);
        options.sort();
        // After each command, "-" must offer exactly the options its help lists, no more and no
        // fewer.
        QCOMPARE(complete(QStringLiteral("quorvelctl"), {command, QStringLiteral("-")}, dir.path()),
                 options);
    }
}

// QTEST_GUILESS_MAIN runs these tests with a QCoreApplication; the programs under test are started
// as separate processes.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cli_usage.moc"
