/*
 * Checks a commissioning run's inputs in a fixed order (settings file, MAC pool, record, IP range,
 * fixed IP) and returns the first problem's message. The settings are filled only when every check
 * has passed, so a failed check leaves them as they were.
 */
#include "operations/commission_inputs.h"

#include "config_file/config_file_reader.h"
#include "operations/commission_record.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

namespace {

// Hashes at most config_file::ReadLimit bytes of the file; returns an empty string when it cannot
// be opened.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(file.read(config_file::ReadLimit));
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QString checkCommissionFiles(const CommissionFiles& files, CommissionSettings* settings)
{
    const ConfigFileLoad golden = readConfigFile(files.settingsPath);
    if (!golden.result.ok)
        return golden.result.error;
    const PoolResult pool = mac_pool::load(files.poolPath);
    if (!pool.ok)
        return pool.problem;
    // A pool that loads but has no MAC left fails here, before any module is touched.
    if (pool.contents.left() == 0)
        return QStringLiteral("The MAC pool %1 is used up; make a new pool with \"quorvelctl "
                              "mac-pool init\".")
            .arg(files.poolPath);
    const QString record = commission_record::problem(files.recordPath);
    if (!record.isEmpty())
        return QStringLiteral("The record cannot be used: %1.").arg(record);
    // ips stays empty when no range is given, which makes the fixed IP check below the only guard.
    std::optional<mac_pool::IpRange> ips;
    if (!files.ipRange.isEmpty()) {
        QString problem;
        ips = mac_pool::parseIpRange(files.ipRange, &problem);
        if (!ips)
            return problem + u'.';
        // The conflict with sameFixedIp is only possible once a range was given and parsed.
        if (files.sameFixedIp)
            return QStringLiteral("Give either an IP range or the settings file's one fixed IP "
                                  "to every module, not both.");
    }
    // Byte 10, the option flags, is the file's first item; a clear bit switches a feature on.
    const bool fixedIpOn = (golden.bytes[0] & option_bits::FixedIpOff) == 0;
    if (fixedIpOn && !ips && !files.sameFixedIp)
        return QStringLiteral("%1 switches its fixed IP on, which would give every module the "
                              "same address. Give an IP range (one address per module), or "
                              "say that every module is to get that one address.")
            .arg(files.settingsPath);
    // Reached only after every check passed; the hash reads the settings file a second time.
    settings->golden = golden.bytes;
    settings->settingsName = QFileInfo(files.settingsPath).fileName();
    settings->settingsSha256 = sha256Of(files.settingsPath);
    settings->poolPath = files.poolPath;
    settings->recordPath = files.recordPath;
    settings->ips = ips;
    return {};
}

} // namespace quorvel
