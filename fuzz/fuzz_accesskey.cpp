// The access key rule on any caption, checked through what must stay true when a caption grows.
#include "controls/buttonex/accesskey.h"
#include "fuzz/fuzzcheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString lead = fuzzText(in, 16);
    const QString caption = fuzzText(in, 512);
    const std::optional<QString> key = accessKeyOf(caption);

    if (!caption.contains(u'&'))
        FUZZ_CHECK(!key);
    if (key) {
        // One character, never an ampersand, and it stands behind an "&" in the caption.
        FUZZ_CHECK(key->size() <= 1);
        FUZZ_CHECK(!key->contains(u'&'));
        FUZZ_CHECK(caption.contains(u'&' + *key));
        if (key->isEmpty())
            FUZZ_CHECK(caption.endsWith(u'&'));
    }
    // Literal ampersands and plain text in front change nothing.
    FUZZ_CHECK(accessKeyOf(QStringLiteral("&&") + caption) == key);
    QString plain = lead;
    plain.remove(u'&');
    FUZZ_CHECK(accessKeyOf(plain + caption) == key);
    // A marked key in front wins over whatever follows.
    if (!plain.isEmpty())
        FUZZ_CHECK(accessKeyOf(u'&' + plain + caption) == QString(plain[0]));
    // An "&" added at the end marks an empty key only where the caption marked none.
    if (!key)
        FUZZ_CHECK(accessKeyOf(caption + u'&') == QString());
    else if (!key->isEmpty())
        FUZZ_CHECK(accessKeyOf(caption + u'&') == key);
    return 0;
}
