/*
 * Gives a short human label for each word of the configuration image when it is dumped. Words past
 * the named table read as not interpreted.
 */
#include "cli/word_descriptions.h"

#include <array>

namespace quorvel::cli {

QString wordDescription(int word)
{
    // Entry n describes word n, that is image bytes 2n and 2n+1; an entry naming two things gives
    // them in byte order, e.g. word 8 holds port A direction then value.
    static const std::array<const char*, 25> named = {
        "controller configuration",
        "controller configuration",
        "MAC address octets 1, 2",
        "MAC address octets 3, 4",
        "MAC address octets 5, 6",
        "option flags (low byte)",
        "fixed IP octets 1, 2",
        "fixed IP octets 3, 4",
        "port A direction, value",
        "port A threshold, pull-up",
        "port A Schmitt, port B direction",
        "port B value, threshold",
        "port B pull-up, Schmitt",
        "port C direction, value",
        "port C threshold, pull-up",
        "port C Schmitt (low byte)",
        "scan mask ports A, B",
        "scan mask port C, scan filter",
        "scan period (ms)",
        "target MAC octets 1, 2",
        "target MAC octets 3, 4",
        "target MAC octets 5, 6",
        "target IP octets 1, 2",
        "target IP octets 3, 4",
        "target port",
    };
    // Negative words, and word 25 and beyond, all fall to "not interpreted", so every int gets an
    // answer.
    if (word >= 0 && word < static_cast<int>(named.size()))
        return QString::fromLatin1(named[static_cast<size_t>(word)]);
    return QStringLiteral("not interpreted");
}

} // namespace quorvel::cli
