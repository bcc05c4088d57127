#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <memory>

// A shared reference to a picture object, or no picture at all. The two differ: a property that
// holds an empty picture object (handle 0) still counts as set in the skin test, while no
// picture does not. Copies share the object, as when one picture is given to two buttons.
class PictureRef {
public:
    PictureRef() = default; // no picture

    static PictureRef emptyObject();
    static PictureRef fromImage(const QImage& image);
    // A whole picture file (bitmap, icon, PNG ...); data that does not decode gives an empty
    // object, so a damaged stored picture draws nothing instead of failing the load.
    static PictureRef fromData(const QByteArray& data);

    bool isNone() const { return !d; }
    bool hasObject() const { return bool(d); }
    // Non-zero while the object holds an image.
    quintptr handle() const;
    QImage image() const;
    int widthPixels() const;
    int heightPixels() const;
    // Sizes in 0.01 mm, as the host reports them, at 96 pixels per inch.
    int widthHimetric() const;
    int heightHimetric() const;
    // The saved form: the file it was read from, or a bitmap file of the image.
    QByteArray data() const;

    // Identity: the same object (or both no picture).
    bool operator==(const PictureRef& other) const { return d == other.d; }
    bool operator!=(const PictureRef& other) const { return d != other.d; }

private:
    struct Object {
        QImage image;
        QByteArray data;
    };
    std::shared_ptr<const Object> d;
};

Q_DECLARE_METATYPE(PictureRef)

int pixelsToHimetric(int pixels);
