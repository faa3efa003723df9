// Discovery on every network card, for real: a network namespace of the test's own stands for
// a PC with two cards, each leading by a veth pair to a namespace with one simulated module on
// a subnet of its own. Nothing in these namespaces can leave the machine (no default route, no
// interface but loopback and the veth pairs, which the test checks before anything is sent).
// Needs root and iproute2; skipped where namespaces cannot be made.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

Result run(const QString& program, const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

Result sh(const QString& script)
{
    return run(QStringLiteral("sh"), {QStringLiteral("-c"), script});
}

} // namespace

class TestDiscoveryNamespaces : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void defaultDiscoveryFindsModulesBehindEveryCard();
    void backupDiscoversAsDiscoverDoes();

private:
    void checkIsolated();
    QString ns(const char* role) const { return m_prefix + QLatin1String(role); }
    Result inNamespace(const QString& name, const QStringList& command, int timeoutMs = 30000)
    {
        return run(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), name} + command,
                   timeoutMs);
    }

    QString m_prefix;
    bool m_made = false;
    QList<QProcess*> m_modules;
};

void TestDiscoveryNamespaces::initTestCase()
{
    m_prefix = QStringLiteral("qv%1").arg(QCoreApplication::applicationPid() % 100000);
    const Result probe = sh(QStringLiteral("ip netns add %1 && ip netns del %1").arg(ns("probe")));
    if (probe.exitCode != 0)
        QSKIP(qPrintable(QStringLiteral("network namespaces cannot be made here: ") + probe.err));
    // The PC (u) with two cards, a1 and a2, each to one module's namespace (m1, m2).
    const QString setup =
        QStringLiteral("set -e\n"
                       "for n in u m1 m2; do ip netns add P$n; ip -n P$n link set lo up; done\n"
                       "ip link add Pa1 netns Pu type veth peer name Pb1 netns Pm1\n"
                       "ip link add Pa2 netns Pu type veth peer name Pb2 netns Pm2\n"
                       "ip -n Pu addr add 10.77.1.1/24 dev Pa1\n"
                       "ip -n Pu addr add 10.77.2.1/24 dev Pa2\n"
                       "ip -n Pm1 addr add 10.77.1.2/24 dev Pb1\n"
                       "ip -n Pm2 addr add 10.77.2.2/24 dev Pb2\n"
                       "ip -n Pu link set Pa1 up; ip -n Pu link set Pa2 up\n"
                       "ip -n Pm1 link set Pb1 up; ip -n Pm2 link set Pb2 up\n")
            .replace(QStringLiteral("P"), m_prefix);
    m_made = true;
    const Result made = sh(setup);
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    // One simulated module in each module namespace, on the module port.
    for (const auto& [name, address, broadcast] : {std::tuple{"m1", "10.77.1.2", "10.77.1.255"},
                                                   std::tuple{"m2", "10.77.2.2", "10.77.2.255"}}) {
        auto* module = new QProcess;
        m_modules << module;
        module->start(QStringLiteral("ip"),
                      {QStringLiteral("netns"), QStringLiteral("exec"), ns(name),
                       QStringLiteral(QUORVEL_SIM_EXE), QStringLiteral("--first-address"),
                       QLatin1String(address), QStringLiteral("--broadcast"),
                       QLatin1String(broadcast)});
        QVERIFY(module->waitForStarted());
        QTRY_VERIFY2_WITH_TIMEOUT(module->canReadLine() || module->state() != QProcess::Running,
                                  "the simulator did not start", 10000);
        QVERIFY2(module->readLine().startsWith("listening on"),
                 module->readAllStandardError().constData());
    }
    checkIsolated();
}

void TestDiscoveryNamespaces::checkIsolated()
{
    // Before anything is sent: the PC's namespace is not this machine's own, has only the
    // loopback interface and the two veth ends, and no default route.
    const Result own = run(QStringLiteral("readlink"), {QStringLiteral("/proc/self/ns/net")});
    const Result theirs =
        inNamespace(ns("u"), {QStringLiteral("readlink"), QStringLiteral("/proc/self/ns/net")});
    QVERIFY(theirs.exitCode == 0 && !theirs.out.isEmpty());
    QVERIFY(own.out != theirs.out);
    const Result links =
        inNamespace(ns("u"), {QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link")});
    QStringList names;
    for (const QString& line : links.out.split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u':', 1, 1).trimmed().section(u'@', 0, 0);
    names.sort();
    QStringList expected{m_prefix + QStringLiteral("a1"), m_prefix + QStringLiteral("a2"),
                         QStringLiteral("lo")};
    expected.sort();
    QCOMPARE(names, expected);
    const Result routes = inNamespace(ns("u"), {QStringLiteral("ip"), QStringLiteral("route")});
    QVERIFY2(!routes.out.contains(QStringLiteral("default")), qPrintable(routes.out));
}

void TestDiscoveryNamespaces::cleanupTestCase()
{
    for (QProcess* module : m_modules) {
        module->terminate();
        if (!module->waitForFinished(5000))
            module->kill();
        module->waitForFinished();
        delete module;
    }
    if (m_made)
        sh(QStringLiteral("for n in u m1 m2; do ip netns del %1$n 2>/dev/null; done; true")
               .arg(m_prefix));
}

void TestDiscoveryNamespaces::defaultDiscoveryFindsModulesBehindEveryCard()
{
    // No --broadcast: the limited broadcast (which fails here, for want of a default route)
    // and each card's directed broadcast. Both modules answer, each listed once.
    const Result found =
        inNamespace(ns("u"), {QStringLiteral(QUORVELCTL_EXE), QStringLiteral("discover"),
                              QStringLiteral("--wait"), QStringLiteral("700")});
    QCOMPARE(found.exitCode, 0);
    QStringList lines = found.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, (QStringList{QStringLiteral("10.77.1.2  MAC 2:C4:7E:0:0:1 V1.4"),
                                 QStringLiteral("10.77.2.2  MAC 2:C4:7E:0:0:1 V1.4")}));
}

// backup goes where discover goes: without --broadcast it reaches the module behind each
// card although the limited broadcast cannot be sent, and saves both.
void TestDiscoveryNamespaces::backupDiscoversAsDiscoverDoes()
{
    QTemporaryDir dir;
    const Result saved =
        inNamespace(ns("u"), {QStringLiteral(QUORVELCTL_EXE), QStringLiteral("backup"),
                              QStringLiteral("--out-dir"), dir.path(), QStringLiteral("--wait"),
                              QStringLiteral("700")});
    QVERIFY2(saved.exitCode == 0, qPrintable(saved.out + saved.err));
    // Both still hold the default MAC, so their files carry their addresses.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("02C47E000001_10.77.1.2.cfg"),
                          QStringLiteral("02C47E000001_10.77.1.2.img"),
                          QStringLiteral("02C47E000001_10.77.2.2.cfg"),
                          QStringLiteral("02C47E000001_10.77.2.2.img")}));
}

QTEST_GUILESS_MAIN(TestDiscoveryNamespaces)
#include "tst_discovery_namespaces.moc"
