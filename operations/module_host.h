#pragma once

#include "operations/discovery_addresses.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace quorvel {

// What a HOST the user typed stands for.
struct ModuleHost
{
    std::optional<QHostAddress> address;
    QString problem; // why the text cannot be used, for the user; empty when it can
    QString name;    // the host name it was looked up by; empty for an address
};

// One module's address from a HOST: four decimal numbers 0..255 without leading zeros, or a
// host name that resolves to exactly one IPv4 address. A text that looks numeric (digits and
// dots, 0x...) is an address or nothing and never goes to the resolver, which would read
// "127.1" or "0x7f.0.0.1" the old way. An address that reaches more than one module (see
// notOneModule()) is refused.
ModuleHost lookUpModuleHost(const QString& text, const QList<NetworkCard>& cards);

// What is wrong with a numeric-looking text that is not four decimal numbers ("it has a number
// with a leading zero, which other programs read as octal"); empty when nothing is.
QString addressFormProblem(const QString& text);

} // namespace quorvel
