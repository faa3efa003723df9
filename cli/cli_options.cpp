/*
 * Walks the command line one word at a time and keeps each known flag or value option, with its
 * value (empty for a flag), in two parallel lists. Any other word counts as positional. Parsing
 * stops at the first unknown dash word, or at a value option with nothing after it. A lone "-" has
 * size 1, so it counts as positional.
 */
#include "cli/cli_options.h"

namespace quorvel::cli {

bool CliOptions::parse(const QStringList& words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words.at(i);
        if (m_flags.contains(w)) {
            m_set << w;
            m_values << QString();
        } else if (m_valueOptions.contains(w)) {
            if (i + 1 >= words.size()) {
                m_error = QStringLiteral("%1 needs a value").arg(w);
                return false;
            }
            m_set << w;
            m_values << words.at(++i);
        } else if (w.startsWith(u'-') && w.size() > 1) {
            m_error = QStringLiteral("unknown option %1").arg(w);
            return false;
        } else {
            m_positional << w;
        }
    }
    return true;
}

QString CliOptions::value(const QString& name) const
{
    // The last occurrence wins: for "--port 1 --port 2", lastIndexOf finds index 1 and "2" is
    // returned.
    const qsizetype i = m_set.lastIndexOf(name);
    return i < 0 ? QString() : m_values.at(i);
}

std::optional<int> parseInt(const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

std::optional<quint16> parsePort(const QString& text)
{
    const auto v = parseInt(text, 1, 65535);
    if (!v)
        return std::nullopt;
    return static_cast<quint16>(*v);
}

} // namespace quorvel::cli
