/*
 * Writes the commissioning record as CSV. headingLine and rowLine build the bytes, problem looks
 * ahead of a run without writing, and append adds one row under the file's lock and flushes it.
 * rowLine's field order is the heading's.
 */
#include "operations/commission_record.h"

#include "config_file/output_files.h"
#include "util/locked_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvel::commission_record {

namespace {

// problem compares a record's first line against this text, so changing it makes every earlier
// record be refused.
const char Heading[] =
    "time,address,mac,fixed_ip,settings_file,settings_sha256,outcome,retries,seconds,version";

// A field as CSV wants it: quoted when it holds a comma, a quote or a line break.
QString field(QString text)
{
    // Line breaks become blanks so a row stays one line; then a field with a comma or quote is
    // quoted with quotes doubled: He said "hi", x becomes "He said ""hi"", x".
    text.replace(u'\n', u' ');
    if (!text.contains(u',') && !text.contains(u'"'))
        return text;
    return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QString errnoText()
{
    // Reads errno as it is now, so it must be called straight after the failing call.
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

QByteArray headingLine()
{
    return QByteArray(Heading) + '\n';
}

QByteArray rowLine(const CommissionRow& row)
{
    // retries and seconds are numbers and never quoted; seconds keeps one decimal, 3.14159 giving
    // 3.1.
    const QStringList fields{
        field(row.time),    field(row.address),           field(row.mac),
        field(row.fixedIp), field(row.settingsFile),      field(row.settingsSha256),
        field(row.outcome), QString::number(row.retries), QString::number(row.seconds, 'f', 1),
        field(row.version)};
    return fields.join(u',').toUtf8() + '\n';
}

QString problem(const QString& path)
{
    const OutputPathCheck check = checkOutputPath(path);
    if (!check.ok)
        return QStringLiteral("the record %1 cannot be written: %2").arg(path, check.problem);
    QFile file(check.target);
    // A file that is not there yet raises no problem here.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the record %1 cannot be read: %2").arg(path, file.errorString());
    // Only the first line, at most 4096 bytes and trimmed, is compared; an empty file passes.
    const QByteArray first = file.readLine(4096).trimmed();
    if (!first.isEmpty() && first != Heading)
        return QStringLiteral("%1 is not a commissioning record (its first line is not \"%2\"); "
                              "give a new file or an earlier record")
            .arg(path, QString::fromLatin1(Heading));
    QFileInfo info(check.target);
    if (!info.isWritable())
        return QStringLiteral("the record %1 cannot be written: permission denied").arg(path);
    return {};
}

QString append(const QString& path, const CommissionRow& row)
{
    const LockedFile file(path, O_WRONLY | O_APPEND);
    if (!file.ok())
        return QStringLiteral("the record %1 cannot be opened: %2").arg(path, file.problem());
    const int fd = file.fd();
    QString failure;
    // The heading goes first into a file that is new or empty, under the same lock, so two
    // programs appending to one record write it once.
    QByteArray bytes = rowLine(row);
    // The end offset is the file's size: zero means new or empty, so the heading goes in front.
    if (::lseek(fd, 0, SEEK_END) == 0)
        bytes.prepend(headingLine());
    // One write, so heading and row land together; a short write is reported as a full disk, a
    // negative one by errno.
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    if (written != ssize_t(bytes.size()))
        failure = QStringLiteral("the record %1 could not take a row: %2")
                      .arg(path, written < 0 ? errnoText() : QStringLiteral("disk full"));
    else if (::fsync(fd) != 0)
        failure =
            QStringLiteral("the record %1 could not be flushed to disk: %2").arg(path, errnoText());
    return failure;
}

} // namespace quorvel::commission_record
