#pragma once

#include <QDebug>
#include <QString>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

// A broken property is a finding: say which one and stop, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            qCritical("property broken at %s:%d: %s", __FILE__, __LINE__, #condition);             \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Text from fuzz bytes: mostly UTF-8, so dictionary words land as they are, sometimes raw UTF-16
// code units, so lone surrogates and every other unit turn up too.
inline QString fuzzText(FuzzedDataProvider& in, size_t maxBytes = 256)
{
    const bool utf16 = in.ConsumeIntegralInRange(0, 3) == 0;
    const std::string bytes = in.ConsumeRandomLengthString(maxBytes);
    if (utf16)
        return QString(reinterpret_cast<const QChar*>(bytes.data()), qsizetype(bytes.size() / 2));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}
