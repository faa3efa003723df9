#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/discovery_addresses.h"
#include "operations/module_host.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

sim::SimulatorOptions modules(int count, const char* first = "127.0.0.2")
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.firstAddress = QHostAddress(QLatin1String(first));
    return o;
}

NetworkCard card(const char* name, const char* broadcast)
{
    NetworkCard c;
    c.name = QLatin1String(name);
    c.broadcasts << QHostAddress(QLatin1String(broadcast));
    return c;
}

} // namespace

class TestCliHosts : public QObject
{
    Q_OBJECT
private slots:
    void hostTexts_data();
    void hostTexts();
    void cardBroadcastsAreRefused();
    void refusedAddressesSendNothing_data();
    void refusedAddressesSendNothing();
    void aHostNameStandsForItsOneAddress();
    void modulesAreReachedWithoutAProxy();
};

void TestCliHosts::hostTexts_data()
{
    // Cards eth0 (192.168.1.255) and wlan0 (10.0.255.255, down or not).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addColumn<QString>("problem"); // a part of the refusal
    QTest::newRow("four numbers") << "192.168.1.20"
                                  << "192.168.1.20"
                                  << "";
    QTest::newRow("zeros alone") << "10.0.0.1"
                                 << "10.0.0.1"
                                 << "";
    QTest::newRow("a leading zero") << "127.0.7.010"
                                    << ""
                                    << "leading zero";
    QTest::newRow("a leading zero early") << "127.010.0.1"
                                          << ""
                                          << "leading zero";
    QTest::newRow("three numbers") << "1.2.3"
                                   << ""
                                   << "only 3 numbers";
    QTest::newRow("two numbers") << "127.1"
                                 << ""
                                 << "only 2 numbers";
    QTest::newRow("one number") << "2130706434"
                                << ""
                                << "one number for the whole address";
    QTest::newRow("hexadecimal") << "0x7f.0.0.2"
                                 << ""
                                 << "hexadecimal";
    QTest::newRow("hexadecimal whole") << "0x7F000002"
                                       << ""
                                       << "hexadecimal";
    QTest::newRow("above 255") << "1.2.3.256"
                               << ""
                               << "above 255";
    QTest::newRow("five numbers") << "1.2.3.4.5"
                                  << ""
                                  << "more than four";
    QTest::newRow("an empty number") << "1..3.4"
                                     << ""
                                     << "empty number";
    QTest::newRow("blanks") << " 1.2.3.4"
                            << ""
                            << "neither an IPv4 address nor a host name";
    QTest::newRow("an IPv6 address") << "::1"
                                     << ""
                                     << "neither an IPv4 address nor a host name";
    QTest::newRow("0.0.0.0") << "0.0.0.0"
                             << ""
                             << "any address";
    QTest::newRow("limited broadcast") << "255.255.255.255"
                                       << ""
                                       << "every module on the LAN";
    QTest::newRow("loopback broadcast") << "127.255.255.255"
                                        << ""
                                        << "loopback network";
    QTest::newRow("a card's broadcast") << "192.168.1.255"
                                        << ""
                                        << "network card eth0";
    QTest::newRow("another card's broadcast") << "10.0.255.255"
                                              << ""
                                              << "network card wlan0";
    QTest::newRow("multicast") << "224.0.0.1"
                               << ""
                               << "multicast";
    QTest::newRow("multicast, last") << "239.255.255.250"
                                     << ""
                                     << "multicast";
    QTest::newRow("an address beside a broadcast") << "192.168.1.254"
                                                   << "192.168.1.254"
                                                   << "";
}

// What a typed HOST stands for: exactly the four numbers seen, never an old short or octal
// form, and never an address that reaches more than one module. No row here asks a resolver.
void TestCliHosts::hostTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    QFETCH(QString, problem);
    const QList<NetworkCard> cards{card("eth0", "192.168.1.255"), card("wlan0", "10.0.255.255")};
    const ModuleHost host = lookUpModuleHost(text, cards);
    if (address.isEmpty()) {
        QVERIFY(!host.address);
        QVERIFY2(host.problem.contains(problem), qPrintable(host.problem));
        QVERIFY2(host.problem.contains(u'"' + text + u'"'), qPrintable(host.problem));
    } else {
        QVERIFY2(host.address, qPrintable(host.problem));
        QCOMPARE(host.address->toString(), address);
        QVERIFY(host.name.isEmpty());
    }
}

// Every broadcast address this machine's own cards have is refused as a module's address,
// naming the card; checked on the host check itself, so nothing is sent anywhere.
void TestCliHosts::cardBroadcastsAreRefused()
{
    const QList<NetworkCard> cards = networkCards();
    for (const NetworkCard& c : cards) {
        for (const QHostAddress& b : c.broadcasts) {
            const ModuleHost host = lookUpModuleHost(b.toString(), cards);
            QVERIFY2(!host.address, qPrintable(b.toString()));
            if (b != QHostAddress(QStringLiteral("127.255.255.255")))
                QVERIFY2(host.problem.contains(QStringLiteral("network card ") + c.name),
                         qPrintable(host.problem));
        }
    }
}

void TestCliHosts::refusedAddressesSendNothing_data()
{
    // HOST, PORT and DIR stand for the simulated module, its port and a folder with
    // settings.cfg; LIST for a host list file holding BAD.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("problem"); // a part of the message on standard error
    QList<QPair<QString, QString>> bad{{"127.0.7.010", "leading zero"},
                                       {"127.1", "only 2 numbers"},
                                       {"2130706434", "one number"},
                                       {"0x7f.0.0.2", "hexadecimal"},
                                       {"127.255.255.255", "loopback network"},
                                       {"0.0.0.0", "any address"}};
    // Only addresses that cannot leave this machine even if a refusal ever failed: the limited
    // broadcast, multicast and the cards' own broadcasts are refused by the same check, which
    // hostTexts() and cardBroadcastsAreRefused() test without running a command.
    const QList<QPair<const char*, QStringList>> commands{
        {"reboot", {"reboot", "BAD"}},
        {"read", {"read", "BAD"}},
        {"write", {"write", "BAD", "DIR/settings.cfg"}},
        {"program-mac", {"program-mac", "BAD", "1A:2B"}},
        {"write --hosts", {"write", "--hosts", "HOST,BAD", "DIR/settings.cfg"}},
        {"write --hosts @FILE", {"write", "--hosts", "@LIST", "DIR/settings.cfg"}},
    };
    for (const auto& [name, args] : commands)
        for (const auto& [text, problem] : bad)
            QTest::addRow("%s %s", name, qPrintable(text))
                << args + QStringList{"--port", "PORT"} << text << problem;
    for (const char* form : {"127.1", "127.0.0.010", "0x7f.255.255.255"}) {
        QTest::addRow("discover --broadcast %s", form)
            << QStringList{"discover", "--broadcast", "BAD", "--port", "PORT"}
            << QString::fromLatin1(form) << "--broadcast needs an IPv4 address";
        QTest::addRow("backup --broadcast %s", form)
            << QStringList{"backup", "--out-dir", "DIR", "--broadcast", "BAD", "--port", "PORT"}
            << QString::fromLatin1(form) << "--broadcast needs an IPv4 address";
    }
}

// Each is refused with exit code 2, the message naming the text and why, before the module
// (which would answer at 127.0.0.2) is sent anything.
void TestCliHosts::refusedAddressesSendNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, bad);
    QFETCH(QString, problem);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    QFile settings(dir.filePath(QStringLiteral("settings.cfg")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray(" 1\r\n").repeated(118));
    settings.close();
    QFile list(dir.filePath(QStringLiteral("hosts.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write(fixture.address(0).toUtf8() + '\n' + bad.toUtf8() + '\n');
    list.close();
    for (QString& arg : args) {
        arg.replace(QStringLiteral("BAD"), bad);
        arg.replace(QStringLiteral("HOST"), fixture.address(0));
        arg.replace(QStringLiteral("PORT"), QString::number(fixture.port()));
        arg.replace(QStringLiteral("LIST"), list.fileName());
        arg.replace(QStringLiteral("DIR"), dir.path());
    }

    const CliRun run = runCli(args);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(u'"' + bad + u'"') && run.err.contains(problem), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QTest::qWait(20); // anything sent would have arrived by now
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

// A host name that resolves to one IPv4 address (localhost, from the hosts file) is taken,
// and the address used is said.
void TestCliHosts::aHostNameStandsForItsOneAddress()
{
    SimFixture fixture(modules(1, "127.0.0.1"));
    QVERIFY(fixture.ok());
    const CliRun run =
        runCli({QStringLiteral("read"), QStringLiteral("localhost"), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringLiteral("quorvelctl read: localhost is 127.0.0.1\n"));
    QVERIFY2(run.out.contains(QStringLiteral("\"host\": \"127.0.0.1\"")), qPrintable(run.out));
    QVERIFY(fixture.module(0).counters().read >= 65);
}

// The transport's socket asks for no proxy: with an application proxy set that cannot carry
// anything, modules are still reached.
void TestCliHosts::modulesAreReachedWithoutAProxy()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 9));
    const auto reset = qScopeGuard([] { QNetworkProxy::setApplicationProxy({}); });
    ModuleTransport transport(fixture.port());
    QVERIFY(transport.open());
    ModuleReply* reply = transport.session(fixture.hostAddress(0)).readWord(2);
    QSignalSpy finished(reply, &ModuleReply::finished);
    QVERIFY(finished.wait(3000) || reply->isFinished());
    QCOMPARE(reply->error(), ModuleError::None);
    QCOMPARE(reply->value(), fixture.module(0).word(2));
}

QTEST_GUILESS_MAIN(TestCliHosts)
#include "tst_cli_hosts.moc"
