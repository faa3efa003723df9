/*
 * Drives the debug panel over real UDP on loopback: Peer sockets stand in for modules and the
 * discovery address, and Panel builds a transport, the module operations over it and the panel on
 * top. Each test types into the panel's boxes, clicks its buttons, then checks what each peer
 * received, what the boxes and log show and which message boxes opened. Together they fix that
 * commands go only to a module chosen since the last discovery, that fields are checked before
 * that, and how reads, timeouts and blanks appear.
 */
#include "app/command_fields.h"
#include "app/debug_panel.h"
#include "link/datagrams.h"
#include "link/module_transport.h"
#include "operations/module_operations.h"
#include "sim/default_words.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"

#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

// A stand-in for a module or for the discovery address on loopback: records every datagram
// that reaches its address.
struct Peer
{
    // Port 0 lets the system pick a free port, which another peer can reuse through port() so two
    // addresses share one port; bound keeps whether the bind worked so a test can stop early.
    explicit Peer(const QString& address, quint16 port = 0)
    {
        bound = socket.bind(QHostAddress(address), port);
        // Drains every pending datagram on each readyRead, so several arriving together are kept
        // as separate entries.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                received.append(socket.receiveDatagram().data());
        });
    }
    quint16 port() const { return socket.localPort(); }
    void sendTo(quint16 port, const QByteArray& datagram)
    {
        socket.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }

    QUdpSocket socket;
    // Payloads in arrival order; tests check its size or contents after waiting.
    QList<QByteArray> received;
    bool bound = false;
};

// The panel on its own, over a transport whose discovery address is `broadcast` and whose
// modules listen on `port`.
struct Panel
{
    // Members are built in declaration order: the transport, then the operations that take it by
    // reference with the discovery address and port, then the panel over the operations. The
    // transport is not opened here; tests open it when they need to send.
    Panel(const QString& broadcast, quint16 port, const SessionOptions& options = {})
        : transport(port, options), operations(transport, {QHostAddress(broadcast), port}),
          panel(std::make_unique<DebugPanel>(operations))
    {
        panel->show();
    }
    // Closing leftover message boxes keeps one test's dialog from being found by the next.
    ~Panel() { closeAllMessageBoxes(); }

    // Tries a plain-text log of that name first, then a line edit, and gives <missing> for
    // neither, so a wrong name fails the comparison instead of crashing.
    QString text(const char* name) const
    {
        if (auto* log = panel->findChild<QPlainTextEdit*>(QLatin1String(name)))
            return log->toPlainText();
        auto* box = panel->findChild<QLineEdit*>(QLatin1String(name));
        return box ? box->text() : QStringLiteral("<missing>");
    }
    void type(const char* name, const QString& text)
    {
        panel->findChild<QLineEdit*>(QLatin1String(name))->setText(text);
    }
    void click(const char* name) { panel->findChild<QPushButton*>(QLatin1String(name))->click(); }

    ModuleTransport transport;
    ModuleOperations operations;
    std::unique_ptr<DebugPanel> panel;
};

} // namespace

class TestDebugPanel : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, so a box left open by a failing check is closed before the
    // next.
    void cleanup() { closeAllMessageBoxes(); }
    void fields_data();
    void fields();
    void startTexts();
    void buttonsSendTheirCommandsToTheChosenModule_data();
    void buttonsSendTheirCommandsToTheChosenModule();
    void commandsNeedAModuleChosenSinceTheLastDiscovery_data();
    void commandsNeedAModuleChosenSinceTheLastDiscovery();
    void discoveryAimedAtOneModuleStillAllowsItsCommands();
    void outOfRangeFieldsAreRefused_data();
    void outOfRangeFieldsAreRefused();
    void readShowsTheWordInTheDataBox();
    void unansweredReadIsTold();
    void boxesFollowASettingsRead();
    void blankFromTheChosenModuleIsLogged();
    void targetMeClearsTheLogEvenWhenItCannotBeSent();
};

void TestDebugPanel::fields_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("addressByte");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::newRow("start texts") << "Text1"
                                 << "Text1" << true << 0 << 0 << 0;
    QTest::newRow("blank-led address") << " 7"
                                       << "0" << true << 7 << 0 << 0;
    QTest::newRow("hex address") << "&H3F"
                                 << "0" << true << 63 << 0 << 0;
    QTest::newRow("2.5 rounds to 2") << "2.5"
                                     << "0" << true << 2 << 0 << 0;
    QTest::newRow("3.5 rounds to 4") << "3.5"
                                     << "0" << true << 4 << 0 << 0;
    QTest::newRow("1000") << "5"
                          << " 1000" << true << 5 << 3 << 232;
    QTest::newRow("65535") << "5"
                           << "65535" << true << 5 << 255 << 255;
    QTest::newRow("255.6 is word 256") << "5"
                                       << "255.6" << true << 5 << 1 << 0;
    QTest::newRow("address 255") << "255"
                                 << "0" << true << 255 << 0 << 0;
    QTest::newRow("address 256 refused") << "256"
                                         << "0" << false << 0 << 0 << 0;
    QTest::newRow("address -1 refused") << "-1"
                                        << "0" << false << 0 << 0 << 0;
    QTest::newRow("hex FFFF address is -1") << "&HFFFF"
                                            << "0" << false << 0 << 0 << 0;
    QTest::newRow("data 65536 refused") << "5"
                                        << "65536" << false << 0 << 0 << 0;
    QTest::newRow("data -1 refused") << "5"
                                     << "-1" << false << 0 << 0 << 0;
    QTest::newRow("data huge refused") << "5"
                                       << "1e999" << false << 0 << 0 << 0;
}

void TestDebugPanel::fields()
{
    QFETCH(QString, address);
    QFETCH(QString, data);
    QFETCH(bool, ok);
    // An error text is present exactly when the fields are refused.
    const CommandFields f = commandFields(address, data);
    QCOMPARE(f.ok, ok);
    QCOMPARE(f.error.isEmpty(), ok);
    if (!ok)
        return;
    QFETCH(int, addressByte);
    QFETCH(int, high);
    QFETCH(int, low);
    QCOMPARE(int(f.address), addressByte);
    QCOMPARE(int(f.dataHigh), high);
    QCOMPARE(int(f.dataLow), low);
}

void TestDebugPanel::startTexts()
{
    // Port 9 is never used because the transport stays closed; only names, start texts and the
    // title are checked.
    Panel p(QStringLiteral("127.0.0.1"), 9);
    QCOMPARE(p.text("EEAdd"), QStringLiteral("Text1"));
    QCOMPARE(p.text("EEData"), QStringLiteral("Text1"));
    QCOMPARE(p.text("DeviceNumber"), QStringLiteral("Text2"));
    QCOMPARE(p.text("Text1"), QStringLiteral("Text1"));
    QCOMPARE(p.panel->title(), QStringLiteral("Debug Data"));
    QCOMPARE(p.panel->objectName(), QStringLiteral("Frame6"));
}

void TestDebugPanel::buttonsSendTheirCommandsToTheChosenModule_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("READ EE") << "ReadEEByte"
                             << "READ EE" << dg::readWordCommand(5);
    QTest::newRow("WRITE EE") << "WriteEEByte"
                              << "WRITE EE" << dg::writeWordCommand(5, 3, 232);
    QTest::newRow("ERASE EE") << "EraseEEByte"
                              << "ERASE EE" << dg::eraseWordCommand(5);
    QTest::newRow("WE EE") << "EEWE"
                           << "WE EE" << dg::writeEnableCommand();
    QTest::newRow("WD EE") << "EEWD"
                           << "WD EE" << dg::writeDisableCommand();
}

void TestDebugPanel::buttonsSendTheirCommandsToTheChosenModule()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QByteArray, datagram);
    Peer everyone(QStringLiteral("127.0.0.1"));
    Peer module(QStringLiteral("127.0.0.2"), everyone.port());
    QVERIFY2(module.bound, qPrintable(module.socket.errorString()));
    Panel p(QStringLiteral("127.0.0.1"), everyone.port());
    QVERIFY(p.transport.open());
    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.2")));
    // The commands take their fields from the boxes as typed.
    p.type("EEAdd", QStringLiteral(" 5"));
    p.type("EEData", QStringLiteral(" 1000"));

    auto* b = p.panel->findChild<QPushButton*>(button);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    // With a module chosen and valid fields, no box opens, one datagram reaches the module and the
    // discovery peer gets nothing.
    b->click();
    QVERIFY(!openMessageBox());
    QTRY_COMPARE(module.received.size(), 1);
    QCOMPARE(module.received.first(), datagram);
    QVERIFY(everyone.received.isEmpty());
}

// Every command button is listed, so each must refuse without a chosen module.
void TestDebugPanel::commandsNeedAModuleChosenSinceTheLastDiscovery_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("write") << "WriteEEByte";
    QTest::newRow("erase") << "EraseEEByte";
    QTest::newRow("write enable") << "EEWE";
    QTest::newRow("write disable") << "EEWD";
    // A read's answer could not be told apart from every module's: refused as well.
    QTest::newRow("read") << "ReadEEByte";
}

void TestDebugPanel::commandsNeedAModuleChosenSinceTheLastDiscovery()
{
    QFETCH(QString, button);
    // The discovery address is loopback's broadcast here, so a send that slipped through would
    // be seen.
    Peer everyone(QStringLiteral("127.255.255.255"));
    Peer module(QStringLiteral("127.0.0.1"), everyone.port());
    SessionOptions patient; // a read sent here stays unanswered for the whole test
    patient.readTimeoutMs = 10000;
    patient.readRetries = 0;
    Panel p(QStringLiteral("127.255.255.255"), everyone.port(), patient);
    QVERIFY(p.transport.open());
    p.type("EEAdd", QStringLiteral("5"));
    p.type("EEData", QStringLiteral("1"));
    // A refused click opens a warning titled Module Command with the not-chosen text; the lambda
    // runs before any choice and again after a discovery.
    const auto refusedWithoutSending = [&] {
        p.panel->findChild<QPushButton*>(button)->click();
        QMessageBox* box = openMessageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Module Command"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), ModuleOperations::notChosenMessage());
        QVERIFY(box->text().contains(QStringLiteral("No module is selected")));
        closeMessageBox(box);
    };
    refusedWithoutSending();

    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.1")));
    p.panel->findChild<QPushButton*>(button)->click();
    QTRY_COMPARE(module.received.size(), 1);

    // A new search forgets the choice; the panel still shows the module chosen last.
    p.operations.discover();
    QCOMPARE(p.text("DeviceNumber"), QStringLiteral("127.0.0.1 "));
    refusedWithoutSending();
    // The discovery peer must see only the discovery request, and the 50 ms wait gives a wrongly
    // sent command time to arrive before the counts are checked.
    QTRY_COMPARE(everyone.received, QList<QByteArray>{dg::discoveryRequest()});
    QTest::qWait(50);
    QCOMPARE(module.received.size(), 1);
    QCOMPARE(everyone.received.size(), 1);
}

void TestDebugPanel::discoveryAimedAtOneModuleStillAllowsItsCommands()
{
    // Where broadcasts do not reach, discovery may be aimed at the module itself.
    Peer module(QStringLiteral("127.0.0.1"));
    // The discovery address here is the module's own, so the request reaches it, yet discover()
    // alone does not choose it.
    Panel p(QStringLiteral("127.0.0.1"), module.port());
    QVERIFY(p.transport.open());
    p.operations.discover();
    p.click("EEWE");
    QVERIFY(openMessageBox());
    closeAllMessageBoxes();
    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.1")));
    p.click("EEWE");
    QVERIFY(!openMessageBox());
    // The module receives the discovery request, then write enable, with nothing from the refused
    // click between them.
    QTRY_COMPARE(module.received,
                 (QList<QByteArray>{dg::discoveryRequest(), dg::writeEnableCommand()}));
}

void TestDebugPanel::outOfRangeFieldsAreRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("named");
    QTest::newRow("read of word 300") << "ReadEEByte"
                                      << "300"
                                      << "7"
                                      << "300";
    QTest::newRow("erase of word -1") << "EraseEEByte"
                                      << "-1"
                                      << "7"
                                      << "-1";
    QTest::newRow("write of 70000") << "WriteEEByte"
                                    << "5"
                                    << "70000"
                                    << "70000";
}

// Fields are checked first, so the message names what is wrong even with no module chosen.
void TestDebugPanel::outOfRangeFieldsAreRefused()
{
    QFETCH(QString, button);
    QFETCH(QString, address);
    QFETCH(QString, data);
    QFETCH(QString, named);
    Peer module(QStringLiteral("127.0.0.1"));
    Panel p(QStringLiteral("127.0.0.1"), module.port());
    QVERIFY(p.transport.open());
    QSignalSpy sent(&p.transport, &ModuleTransport::datagramSent);
    p.type("EEAdd", address);
    p.type("EEData", data);
    // Both passes open a box, so choosing a module does not let an out-of-range field through.
    for (bool chosen : {false, true}) {
        if (chosen)
            p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.1")));
        p.panel->findChild<QPushButton*>(button)->click();
        QMessageBox* box = openMessageBox();
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Module Command"));
        QVERIFY2(box->text().contains(named), qPrintable(box->text()));
        closeMessageBox(box);
    }
    // After a short wait, no datagramSent signal and no payload at the peer show that neither
    // click reached the network.
    QTest::qWait(50);
    QCOMPARE(sent.size(), 0);
    QVERIFY(module.received.isEmpty());
}

void TestDebugPanel::readShowsTheWordInTheDataBox()
{
    Peer module(QStringLiteral("127.0.0.1"));
    Panel p(QStringLiteral("127.0.0.1"), module.port());
    QVERIFY(p.transport.open());
    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.1")));
    // Each answer is a read reply for word 5: 01 02 shows as 258 and 00 00 as 0, both with a
    // leading blank.
    const QList<std::pair<QByteArray, QString>> answers = {
        {QByteArray::fromHex("52050102"), QStringLiteral(" 258")},
        {QByteArray::fromHex("52050000"), QStringLiteral(" 0")}};
    p.type("EEAdd", QStringLiteral("5"));
    for (const auto& [answer, shown] : answers) {
        // Answering only after the module has counted a new request ties each reply to the read
        // just clicked.
        const qsizetype before = module.received.size();
        p.click("ReadEEByte");
        QTRY_COMPARE(module.received.size(), before + 1);
        // The reply goes to the transport's own local port, where it receives.
        module.sendTo(p.transport.localPort(), answer);
        QTRY_COMPARE(p.text("EEData"), shown);
    }
    QVERIFY(!openMessageBox());
}

void TestDebugPanel::unansweredReadIsTold()
{
    Peer silent(QStringLiteral("127.0.0.1"));
    // A 20 ms timeout with one retry makes two tries in all, which both the message and the peer's
    // count of 2 confirm.
    SessionOptions quick;
    quick.readTimeoutMs = 20;
    quick.readRetries = 1;
    Panel p(QStringLiteral("127.0.0.1"), silent.port(), quick);
    QVERIFY(p.transport.open());
    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.1")));
    p.type("EEAdd", QStringLiteral("9"));
    p.click("ReadEEByte");
    QTRY_VERIFY(openMessageBox());
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("Module Command"));
    QVERIFY2(box->text().contains(QStringLiteral("did not answer")), qPrintable(box->text()));
    QVERIFY(box->text().contains(QStringLiteral("2 tries")));
    // A failed read leaves the data box at its start text.
    QCOMPARE(p.text("EEData"), QStringLiteral("Text1"));
    QCOMPARE(silent.received.size(), 2);
}

// While a settings read runs the address box shows the word asked for and the data box the
// value received, as the read leaves them at its end.
void TestDebugPanel::boxesFollowASettingsRead()
{
    // The panel's transport aims at the fixture's port, and selecting the fixture's first address
    // starts the settings read.
    SimFixture fixture;
    QVERIFY(fixture.ok());
    Panel p(QStringLiteral("127.255.255.255"), fixture.port());
    QVERIFY(p.transport.open());
    auto* address = p.panel->findChild<QLineEdit*>(QStringLiteral("EEAdd"));
    QStringList addresses;
    // Records every text the address box takes, so the order of updates can be checked.
    connect(address, &QLineEdit::textChanged, [&](const QString& t) { addresses << t; });
    QSignalSpy succeeded(&p.operations, &ModuleOperations::readSucceeded);
    p.operations.selectModule(fixture.hostAddress(0));
    QCOMPARE(p.text("DeviceNumber"), fixture.addressAndBlank(0));
    // DeviceNumber shows the address at once, then the read runs until readSucceeded, allowed up
    // to ten seconds.
    QVERIFY(succeeded.wait(10000));
    // The opening read shows its address plainly, each word read with a leading blank.
    QCOMPARE(addresses.size(), 65);
    QCOMPARE(addresses.at(0), QStringLiteral("0"));
    QCOMPARE(addresses.at(1), QStringLiteral(" 0"));
    QCOMPARE(addresses.at(64), QStringLiteral(" 63"));
    QCOMPARE(p.text("EEAdd"), QStringLiteral(" 63"));
    QCOMPARE(p.text("EEData"), QStringLiteral(" %1").arg(sim::defaultModuleWords(0)[63]));
}

void TestDebugPanel::blankFromTheChosenModuleIsLogged()
{
    Peer module(QStringLiteral("127.0.0.9"));
    Peer other(QStringLiteral("127.0.0.1"));
    Panel p(QStringLiteral("127.0.0.1"), module.port());
    QVERIFY(p.transport.open());
    p.operations.chooseModule(QHostAddress(QStringLiteral("127.0.0.9")));
    // Another module with a session of its own is not the chosen one.
    p.transport.session(QHostAddress(QStringLiteral("127.0.0.1")));
    const quint16 to = p.transport.localPort();
    QSignalSpy blanks(&p.operations, &ModuleOperations::blankReceived);
    // Only a single blank from the chosen module counts: one from the other peer, two blanks, or
    // another byte leave the log unchanged.
    other.sendTo(to, QByteArray(" "));
    module.sendTo(to, QByteArray("  "));
    module.sendTo(to, QByteArray("x"));
    QTest::qWait(50);
    QCOMPARE(p.text("Text1"), QStringLiteral("Text1"));
    module.sendTo(to, QByteArray(" "));
    // The blank appears as *** SPACE *** in the log, and blankReceived fires once, for that
    // datagram alone.
    QTRY_COMPARE(p.text("Text1"), QStringLiteral("*** SPACE ***"));
    QCOMPARE(blanks.size(), 1);

    // A search keeps the module chosen last in the panel, and its blanks in the log.
    p.panel->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->clear();
    p.operations.discover();
    module.sendTo(to, QByteArray(" "));
    QTRY_COMPARE(p.text("Text1"), QStringLiteral("*** SPACE ***"));
}

void TestDebugPanel::targetMeClearsTheLogEvenWhenItCannotBeSent()
{
    Panel p(QStringLiteral("127.0.0.1"), 9); // never opened: the send cannot happen
    p.panel->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))
        ->setPlainText(QStringLiteral("old log"));
    // targetMe arms and clears the log even though the closed transport cannot send, and the short
    // wait shows no message box follows.
    p.operations.targetMe();
    QVERIFY(p.operations.targetMeArmed());
    QCOMPARE(p.text("Text1"), QString());
    QTest::qWait(20);
    QVERIFY(!openMessageBox());
}

// QTEST_MAIN rather than the GUI-less form, because the panel is a widget and needs a widget
// application.
QTEST_MAIN(TestDebugPanel)
#include "tst_debug_panel.moc"
