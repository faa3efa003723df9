#include "app/main_window.h"
#include "config_file/config_file_format.h"
#include "support/message_boxes.h"
#include "util/text_forms.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

std::unique_ptr<MainForm> makeWindow()
{
    MainFormOptions options;
    options.endpoint = {QStringLiteral("127.255.255.255"), 9}; // nothing is sent in these tests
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
private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void saveWritesTheImageUnderTheChosenName_data();
    void saveWritesTheImageUnderTheChosenName();
    void openLoadsTheFileAndTheNameIsRemembered();
    void cancelDoesNothing();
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
