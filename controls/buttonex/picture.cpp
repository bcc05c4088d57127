/*
 * Builds shared picture references: each factory makes one immutable Object holding a decoded
 * image and, for pictures read from a file, the original bytes, and copies share that Object
 * through the shared pointer.
 */
#include "controls/buttonex/picture.h"

#include <QBuffer>
#include <cmath>

int pixelsToHimetric(int pixels)
{
    // One pixel is 26.46 hundredths of a millimetre and rounds to 26; 96 pixels give exactly 2540.
    return int(std::lround(pixels * 2540.0 / 96.0));
}

PictureRef PictureRef::emptyObject()
{
    PictureRef p;
    p.d = std::make_shared<const Object>();
    return p;
}

PictureRef PictureRef::fromImage(const QImage& image)
{
    PictureRef p;
    p.d = std::make_shared<const Object>(Object{image, {}});
    return p;
}

namespace {

// The format a picture file's first bytes name, so that reading it asks no other image plugin
// whether it can; nullptr leaves it to Qt to find out.
const char* formatOf(const QByteArray& data)
{
    if (data.startsWith("BM"))
        return "BMP";
    if (data.startsWith("\x89PNG"))
        return "PNG";
    if (data.startsWith("GIF8"))
        return "GIF";
    if (data.startsWith("\xFF\xD8\xFF"))
        return "JPEG";
    // The explicit length keeps the NUL bytes, which the plain string literal would cut off.
    if (data.startsWith(QByteArray("\0\0\1\0", 4)))
        return "ICO";
    return nullptr;
}

} // namespace

PictureRef PictureRef::fromData(const QByteArray& data)
{
    PictureRef p;
    const char* format = formatOf(data);
    QImage image = QImage::fromData(data, format);
    // If the named format fails, Qt's own detection gets a second try. A null result still yields
    // an object, whose handle is 0.
    if (image.isNull() && format)
        image = QImage::fromData(data);
    p.d = std::make_shared<const Object>(Object{image, data});
    return p;
}

quintptr PictureRef::handle() const
{
    // The object's address serves as the handle, so copies report the same value.
    return d && !d->image.isNull() ? quintptr(d.get()) : 0;
}

QImage PictureRef::image() const
{
    return d ? d->image : QImage();
}

int PictureRef::widthPixels() const
{
    return d ? d->image.width() : 0;
}

int PictureRef::heightPixels() const
{
    return d ? d->image.height() : 0;
}

int PictureRef::widthHimetric() const
{
    return pixelsToHimetric(widthPixels());
}

int PictureRef::heightHimetric() const
{
    return pixelsToHimetric(heightPixels());
}

QByteArray PictureRef::data() const
{
    if (!d)
        return {};
    // Bytes read from a file are returned as they were; an image built in memory is encoded as a
    // 24-bit BMP, which drops its alpha.
    if (!d->data.isEmpty() || d->image.isNull())
        return d->data;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    d->image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return out;
}
