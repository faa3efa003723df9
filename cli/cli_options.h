#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::cli {

// A small parser for "NAME [--flag] [--option VALUE]" command lines; anything it does not
// know is an error, so a typo is never silently ignored.
class CliOptions
{
public:
    CliOptions(QStringList valueOptions, QStringList flags)
        : m_valueOptions(std::move(valueOptions)), m_flags(std::move(flags))
    {}

    // Returns false with error() set when the words do not fit.
    bool parse(const QStringList& words);
    QString error() const { return m_error; }

    const QStringList& positional() const { return m_positional; }
    bool isSet(const QString& name) const { return m_set.contains(name); }
    QString value(const QString& name) const;

private:
    QStringList m_valueOptions;
    QStringList m_flags;
    QStringList m_positional;
    QStringList m_set;
    QStringList m_values;
    QString m_error;
};

// A port number 1..65535, or nothing.
std::optional<quint16> parsePort(const QString& text);
// A whole number min..max, or nothing.
std::optional<int> parseInt(const QString& text, int min, int max);

} // namespace quorvel::cli
