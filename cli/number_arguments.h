#pragma once

#include <QString>

#include <optional>

namespace quorvel::cli {

// A port number 1..65535, or nothing.
std::optional<quint16> parsePort(const QString& text);
// A whole number min..max, or nothing.
std::optional<int> parseInt(const QString& text, int min, int max);

} // namespace quorvel::cli
