/*
 * Parses whole-number values given on the command line within an inclusive range, returning
 * nothing for text that is not a number or lies outside the range; ports use 1 to 65535.
 */
#include "cli/number_arguments.h"

namespace quorvel::cli {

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
