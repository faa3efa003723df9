// Number parsing: any text is read without fault, and a plain decimal text (digits, point,
// sign and exponent only) reads exactly as the C library's strtod reads it.
#include "util/number_parse.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const double any = parseNumber(QString::fromLatin1(bytes));
    (void)parseHexNumber(QString::fromLatin1(bytes));
    (void)any;

    for (const char c : bytes) {
        const bool plain = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' ||
                           c == 'e' || c == 'E';
        if (!plain)
            return 0;
    }
    const std::string text(bytes.constData(), size_t(bytes.size()));
    const double ours = parseNumber(QString::fromLatin1(bytes));
    const double theirs = std::strtod(text.c_str(), nullptr);
    // Both read the longest leading number; a text without one reads 0.
    if (!(ours == theirs || (std::isnan(ours) && std::isnan(theirs))))
        std::abort();
    return 0;
}
