#include "app/main_window.h"
#include "config_file/config_file_format.h"
#include "support/message_boxes.h"
#include "util/text_forms.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace quorvel;

namespace {

std::unique_ptr<MainForm> makeWindow()
{
    MainFormOptions options;
    // Nothing is sent in these tests.
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), 9};
    options.discoverAtStartup = false;
    auto form = std::make_unique<MainForm>(options);
    form->start();
    return form;
}

QFileDialog* shownDialog(MainForm& form)
{
    QFileDialog* dialog = form.fileDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Answers the dialog as a user typing a name and pressing its OK button would.
void choose(QFileDialog* dialog, const QString& path)
{
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // the OK button
}

ConfigImage variedImage()
{
    ConfigImage image;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, quint8((i * 37 + 11) & 0xFF));
    return image;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestWindowFiles : public QObject
{
    Q_OBJECT
public:
    // The dialogs remember folders in the toolkit's settings; the tests keep theirs apart from
    // the user's, so a folder a test visits is never where the user's next dialog opens.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void saveWritesTheImageUnderTheChosenName_data();
    void saveWritesTheImageUnderTheChosenName();
    void openLoadsTheFileAndTheNameIsRemembered();
    void cancelDoesNothing();
    void onlyAChosenNameIsOfferedAgain();
    void dialogInAFolderOfBlockingFilesKeepsTheWindowRunning();
    void refusedFileLeavesTheImage();
    void failedSaveIsReported();
};

void TestWindowFiles::saveWritesTheImageUnderTheChosenName_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("name");
    QTest::newRow("menu") << true << "module.cfg";
    QTest::newRow("toolbar, no extension added") << false << "module";
}

void TestWindowFiles::saveWritesTheImageUnderTheChosenName()
{
    QFETCH(bool, fromMenu);
    QFETCH(QString, name);
    auto form = makeWindow();
    form->configImage() = variedImage();
    if (fromMenu)
        form->menus().fileSave->trigger();
    else
        QTest::mouseClick(form->toolbar().saveFile, Qt::LeftButton);
    QFileDialog* dialog = shownDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("CommonDialog1"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Config File(*.cfg)")});
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, "an earlier file");
    choose(dialog, path);
    QCOMPARE(readAll(path), configFileBytes(variedImage()));
    QVERIFY(!QFile::exists(path + QStringLiteral(".cfg")) || name.endsWith(u".cfg"));
    QCOMPARE(openMessageBox(), nullptr);
}

void TestWindowFiles::openLoadsTheFileAndTheNameIsRemembered()
{
    auto form = makeWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.cfg"));
    writeFile(path, configFileBytes(variedImage()));
    for (int i = 0; i < 10; ++i)
        form->configImage().setByte(i, quint8(i));

    QTest::mouseClick(form->toolbar().openFile, Qt::LeftButton);
    QFileDialog* dialog = shownDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    choose(dialog, path);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(form->configImage().byte(i), quint8(i));
    for (int i = 10; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(form->configImage().byte(i), variedImage().byte(i));
    // The opened image is shown: direction and value rows from their own bytes.
    const auto text = [&](const char* name) {
        return form->findChild<QLineEdit*>(QLatin1String(name))->text();
    };
    QCOMPARE(text("ProgramDirectionHexB"), twoDigitHex(variedImage().byte(21)));
    QCOMPARE(text("ProgramValueHexB"), twoDigitHex(variedImage().byte(22)));
    QCOMPARE(text("AutoScanFilter"), blankDecimal(variedImage().byte(35)));

    form->menus().fileSave->trigger();
    dialog = shownDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(dialog->selectedFiles().value(0), path);
    // Saving what was opened gives the same file again.
    const QByteArray before = readAll(path);
    choose(dialog, path);
    QCOMPARE(readAll(path), before);
}

void TestWindowFiles::cancelDoesNothing()
{
    auto form = makeWindow();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.cfg"));
    writeFile(path, configFileBytes(variedImage()));
    const ConfigImage before = form->configImage();
    form->menus().fileOpen->trigger();
    QFileDialog* dialog = shownDialog(*form);
    QVERIFY(dialog);
    dialog->selectFile(path);
    dialog->reject();
    QCOMPARE(form->configImage(), before);
    form->menus().fileSave->trigger();
    dialog = shownDialog(*form);
    QVERIFY(dialog);
    const QString other = dir.filePath(QStringLiteral("never.cfg"));
    dialog->selectFile(other);
    dialog->reject();
    QVERIFY(!QFile::exists(other));
    QCOMPARE(openMessageBox(), nullptr);
}

void TestWindowFiles::onlyAChosenNameIsOfferedAgain()
{
    auto form = makeWindow();
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.cfg"));
    form->menus().fileSave->trigger();
    choose(shownDialog(*form), chosen);
    QVERIFY(QFile::exists(chosen));

    const QString typed = dir.filePath(QStringLiteral("typed-then-cancelled.cfg"));
    form->menus().fileOpen->trigger();
    QFileDialog* dialog = shownDialog(*form);
    QVERIFY(dialog);
    QCOMPARE(dialog->selectedFiles().value(0), chosen);
    dialog->selectFile(typed);
    dialog->reject();
    // Either dialog offers the chosen name again, never the cancelled one.
    for (QAction* command : {form->menus().fileOpen, form->menus().fileSave}) {
        command->trigger();
        dialog = shownDialog(*form);
        QVERIFY(dialog);
        QCOMPARE(dialog->selectedFiles().value(0), chosen);
        dialog->reject();
    }
}

// The toolkit's dialog would read every file of the folder it shows to find its type, on the
// window's thread; a file that never answers a read (as in /proc) must not freeze the window.
void TestWindowFiles::dialogInAFolderOfBlockingFilesKeepsTheWindowRunning()
{
    // The folder a dialog last visited is where the next one opens, as for a user whose last
    // dialog (of any program) was in /proc.
    QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
        .setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile("/proc"));
    QVERIFY(!QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
                 .fileName()
                 .startsWith(QDir::home().filePath(QStringLiteral(".config"))));

    // Should the window's thread block in a read, this ends the test with its reason instead
    // of leaving it hanging.
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int i = 0; i < 300 && !done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) {
            std::fputs("FAIL: the window's event loop is blocked by the file dialog\n", stderr);
            std::_Exit(1);
        }
    });

    auto form = makeWindow();
    form->show();
    form->menus().fileOpen->trigger();
    QFileDialog* dialog = shownDialog(*form);
    QVERIFY(dialog);
    dialog->setDirectory(QStringLiteral("/proc"));
    QCOMPARE(dialog->directory().path(), QStringLiteral("/proc"));
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    QTest::qWait(1000);
    const int ticksWithDialog = ticks;
    dialog->reject();
    QTest::qWait(50);
    done = true;
    watchdog.join();
    QVERIFY2(ticksWithDialog > 20, qPrintable(QString::number(ticksWithDialog)));
}

void TestWindowFiles::refusedFileLeavesTheImage()
{
    auto form = makeWindow();
    form->configImage() = variedImage();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.cfg"));
    writeFile(path, " 1\r\n 2\r\n 300\r\n");
    form->menus().fileOpen->trigger();
    choose(shownDialog(*form), path);
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Open Config File"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY2(box->text().contains(QStringLiteral("short.cfg")), qPrintable(box->text()));
    QVERIFY(box->text().contains(QStringLiteral("Line 3")));
    QCOMPARE(form->configImage(), variedImage());
    // The editors show the image as it stands, as after any open.
    const auto text = [&](const char* name) {
        return form->findChild<QLineEdit*>(QLatin1String(name))->text();
    };
    QCOMPARE(text("ProgramDirectionHexB"), twoDigitHex(variedImage().byte(21)));
    QCOMPARE(text("AutoScanFilter"), blankDecimal(variedImage().byte(35)));
}

void TestWindowFiles::failedSaveIsReported()
{
    auto form = makeWindow();
    // A file in /proc can be chosen but never replaced, not even by root.
    form->menus().fileSave->trigger();
    choose(shownDialog(*form), QStringLiteral("/proc/version"));
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Save Config File"));
    QVERIFY2(box->text().contains(QStringLiteral("version")), qPrintable(box->text()));
}

QTEST_MAIN(TestWindowFiles)
#include "tst_window_files.moc"
