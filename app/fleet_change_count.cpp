/*
 * Counts, before a fleet write is confirmed, what the write would change on each listed module.
 * FleetChangeCount starts a read FleetRun over the hosts as soon as it is built. When that run
 * finishes, it keeps the results and fleetChangeText turns them into text by comparing each
 * module's image with what the target function makes of it. countFleetChanges ties one count to
 * the confirm dialog: the text goes to its changes label, toggling the fixed-IP box recounts from
 * the kept images, and confirming stops the reads.
 */
#include "app/fleet_change_count.h"

#include "app/fleet_write_dialog.h"
#include "image/setting_diff.h"
#include "operations/settings_write.h"

#include <QCheckBox>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace quorvel {

namespace {

// Names listed in the question; more are only counted.
constexpr int ListedNames = 4;

// Joins a count and a noun: 1 gives "1 setting", 3 gives "3 settings", and 0 takes the plural, "0
// settings".
QString counted(qsizetype n, const QString& one, const QString& many)
{
    return n == 1 ? QStringLiteral("1 ") + one : QStringLiteral("%1 ").arg(n) + many;
}

} // namespace

FleetChangeCount::FleetChangeCount(ModuleTransport& transport, const QList<QHostAddress>& hosts,
                                   FleetTarget targetOf, QObject* parent)
    : QObject(parent), m_run(transport), m_targetOf(std::move(targetOf))
{
    // The results are kept so a later recount needs no new reads; m_read marks them as in even
    // when the list is empty.
    connect(&m_run, &FleetRun::finished, this, [this](const QList<FleetModuleResult>& results) {
        m_reads = results;
        m_read = true;
        recount();
    });
    // One read per host runs in parallel, up to FleetRun::MaxParallel and never below 1, so an
    // empty host list still passes a count of 1; 3 hosts give 3.
    m_run.startRead(hosts, std::clamp(int(hosts.size()), 1, FleetRun::MaxParallel));
}

void FleetChangeCount::stop()
{
    // Disconnecting first keeps a finished() from the stopped run away from the lambda, so
    // counted() is not emitted afterwards.
    m_run.disconnect(this);
    m_run.stop();
}

void FleetChangeCount::recount()
{
    // Before the reads end nothing is emitted; the finishing lambda counts with the target as it
    // is at that moment.
    if (m_read)
        emit counted(fleetChangeText(m_reads, m_targetOf));
}

void countFleetChanges(FleetWriteConfirmDialog& question, ModuleTransport& transport,
                       const QList<QHostAddress>& hosts, const ConfigFileBytes& settings)
{
    // The count is the question's child, so the box outlives it.
    const QCheckBox* copy = question.copyFixedIpBox();
    // The lambda reads the box each time it runs, so toggling the box changes the count without
    // rereading any module.
    auto* count = new FleetChangeCount(
        transport, hosts,
        [settings, copy](const ConfigImage& module) {
            return settingsWriteImage(module, settings,
                                      copy->isChecked() ? FixedIpRule::CopyFromFile
                                                        : FixedIpRule::KeepEach);
        },
        &question);
    QObject::connect(count, &FleetChangeCount::counted, &question,
                     &FleetWriteConfirmDialog::setChangesText);
    QObject::connect(copy, &QCheckBox::toggled, count, &FleetChangeCount::recount);
    // Qt calls slots in connection order, so this stop runs before the write only if it is
    // connected before the caller's own confirmed() slot.
    QObject::connect(&question, &FleetWriteConfirmDialog::confirmed, count,
                     &FleetChangeCount::stop);
}

// Unread or failed modules are only named and never counted as changing. Setting names are
// gathered in first-seen order, and other words as a set, so a word that differs on several
// modules counts once.
QString fleetChangeText(const QList<FleetModuleResult>& reads, const FleetTarget& targetOf)
{
    QStringList names; // in table order of the first module that changes each
    QSet<int> words;
    int changing = 0;
    QStringList unread;
    for (const FleetModuleResult& r : reads) {
        if (!r.ok || !r.image) {
            unread << r.address.toString();
            continue;
        }
        const ImageComparison c =
            compareImages(*r.image, targetOf(*r.image), compared_bytes::settingsWrite());
        changing += c.equal() ? 0 : 1;
        for (const SettingDifference& d : c.settings)
            if (!names.contains(d.setting->name))
                names << d.setting->name;
        for (const WordDifference& d : c.words)
            words.insert(d.word);
    }
    QString text;
    // changing is also 0 when no module could be read; the unread list is then added after this
    // text.
    if (changing == 0) {
        text = QObject::tr("No setting will change: the modules read hold the settings shown.");
    } else {
        QString what = counted(names.size(), QObject::tr("setting"), QObject::tr("settings"));
        if (!words.isEmpty())
            what += QObject::tr(" and ") +
                    counted(words.size(), QObject::tr("other word"), QObject::tr("other words"));
        // The total is every result, unread ones included: 2 settings on 2 of 3 results give "2
        // settings will change on 2 of the 3 listed modules".
        text = QObject::tr("%1 will change on %2 of the %3 listed modules")
                   .arg(what)
                   .arg(changing)
                   .arg(reads.size());
        if (!names.isEmpty()) {
            // With 6 names, the first 4 are listed and then "2 more".
            QStringList shown = names.mid(0, ListedNames);
            if (names.size() > ListedNames)
                shown << QObject::tr("%1 more").arg(names.size() - ListedNames);
            text += QStringLiteral(": ") + shown.join(QStringLiteral(", "));
        }
        text += u'.';
    }
    if (!unread.isEmpty())
        text +=
            u' ' + QObject::tr("%1 could not be read: %2.")
                       .arg(counted(unread.size(), QObject::tr("module"), QObject::tr("modules")),
                            unread.join(QStringLiteral(", ")));
    return text;
}

} // namespace quorvel
