// Drawing: every composition clears the image and draws it again in layers, the background
// and edges or the skin, then the picture, then the caption.
#include "controls/buttonex/buttonex.h"

#include "controls/buttonex/imageops.h"

#include <QFontMetrics>
#include <QPainter>
#include <array>
#include <cmath>

namespace {

// The picture a state asks for among five properties (down, up, over, disabled, focus); the
// fallback when that property holds no picture object, or for a state with no property.
PictureRef pictureForState(int state, const std::array<const PictureRef*, 5>& byState,
                           const PictureRef& fallback)
{
    if (state < 0 || state >= int(byState.size()) || !byState[state]->hasObject())
        return fallback;
    return *byState[state];
}

} // namespace

QColor ButtonEx::color(HostColor c) const
{
    return toQColor(c, palette());
}

void ButtonEx::paintEvent(QPaintEvent*)
{
    // The image is drawn when first needed: a window that sets up its buttons composes each once,
    // at its first paint, and again when the screen's pixel ratio changes.
    if (m_stale || m_image.devicePixelRatio() != devicePixelRatioF())
        compose();
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

QImage ButtonEx::image() const
{
    if (m_stale)
        compose();
    return m_image;
}

void ButtonEx::Refresh()
{
    repaint();
}

void ButtonEx::ClearHighlight()
{
    Redraw(m_currentState);
}

void ButtonEx::DrawHighlight()
{
    if (m_stale)
        compose();
    ImageOps::drawFocusRect(m_image, QRect(0, 0, width(), height()), m_image.devicePixelRatio());
    Refresh();
}

// A request: decides the state, the look's parts, the window's shape and size at once, and leaves
// the pixels to compose().
void ButtonEx::Redraw(int state)
{
    // A press is not shown again until the pointer has come back onto the button.
    if (pointerLeft() && state == StateDown)
        return;
    ++m_compositions;
    m_wantedMask.reset();

    const bool running = m_userMode;
    if (m_style == 1) {
        if (m_value == 0)
            state = StateDown;
        else if (state != StateOver)
            state = StateUp;
    }
    const bool focused = m_focusShown && running;
    if (m_appearance == 2 && m_skinUp.hasObject())
        DrawSkin(state, focused);
    else
        DrawFrame(state, focused);
    DrawPicture(state);
    DrawCaption(state);
    m_stale = true;
    applyMask();
    update();
}

void ButtonEx::DrawFrame(int state, bool focused)
{
    m_pending.skinned = false;
    m_pending.backState = state;
    m_pending.backFocused = focused;
    m_pending.outline = false;
    m_currentState = state;
}

void ButtonEx::paintFrame(QImage& image) const
{
    using namespace ImageOps;
    const int state = m_pending.backState;
    bool focused = m_pending.backFocused;
    int raised = EdgeRaised;
    int sunken = EdgeSunken;
    if (m_borderStyle == 2) {
        raised = EdgeBump;
        sunken = EdgeEtched;
    } else if (m_borderStyle == 3 || m_borderStyle == 4) {
        raised = RaisedInner;
        sunken = SunkenOuter;
    }
    const QPalette& pal = palette();
    QRect r(0, 0, width(), height());
    auto defaultFrame = [&] {
        if (focused && m_allowDefault)
            drawEdge(image, r, BorderOuter, Mono | Adjust | Rect, pal);
    };
    if (state == StateUp) {
        if (m_appearance == 1 && m_borderStyle != 0) {
            defaultFrame();
            drawEdge(image, r, raised, Rect, pal);
        } else if (m_appearance == 0 && m_borderStyle == 4) {
            defaultFrame();
            const QColor grey = color(HostColors::GrayText);
            const int R = r.left() + r.width();
            const int B = r.top() + r.height();
            drawLine(image, 0, 0, R - 1, 0, grey);
            drawLine(image, 0, 0, 0, B, grey);
            drawLine(image, R - 1, 0, R - 1, B, grey);
            drawLine(image, 0, B - 1, R - 1, B - 1, grey);
        } else {
            focused = false;
        }
    } else if (state == StateOver) {
        defaultFrame();
        drawEdge(image, r, raised, Rect, pal);
    } else if (state == StateDown && m_borderStyle != 0) {
        if (focused && m_allowDefault) {
            defaultFrame();
            drawEdge(image, r, SunkenOuter, Flat | Rect, pal);
        } else {
            drawEdge(image, r, sunken, Rect, pal);
        }
    }
    if (m_allowFocus && focused)
        drawFocusRect(image, QRect(QPoint(4, 4), QPoint(width() - 5, height() - 5)));
}

void ButtonEx::DrawSkin(int state, bool focused)
{
    m_currentState = state;
    if (!m_enabled) {
        m_currentState = StateDisabled;
        state = StateDisabled;
    } else if (state == StateUp && focused) {
        state = StateFocus;
    }
    const PictureRef background = pictureForState(
        state, {&m_skinDown, &m_skinUp, &m_skinOver, &m_skinDisabled, &m_skinFocus}, m_skinUp);
    m_pending.skinned = true;
    m_pending.skin = background;
    // Keyboard users see where the focus is even when the skins have no look for it: a dotted
    // outline inside the face while the focus came to this button by the keyboard.
    m_pending.outline = focused && m_keyboardFocus && m_enabled && m_skinFocus.handle() == 0 &&
                        background.handle() != 0;
    if (background.handle() == 0)
        return;
    const QImage skin = background.image();

    // The window takes the skin's shape: pixels of the key colour are cut out.
    const QRgb key = color(m_transparentColor).rgb() & RGB_MASK;
    if (background != m_maskPicture || key != m_maskKey) {
        m_maskCache = ImageOps::shapeMask(skin, key);
        m_maskPicture = background;
        m_maskKey = key;
    }
    m_wantedMask = m_maskCache;

    // The control takes the skin's size: HIMETRIC / 1.76 gives twips, rounded to pixels.
    const QSize wanted(int(std::lround(background.widthHimetric() / 1.76 / TwipsPerPixel)),
                       int(std::lround(background.heightHimetric() / 1.76 / TwipsPerPixel)));
    if (wanted != size()) {
        // A visible widget hears of its new size at once; a hidden one only when shown, so the
        // size notice runs here for it.
        m_resizeSeen = false;
        resize(wanted);
        if (!m_resizeSeen)
            sizeNotice();
    }
}

void ButtonEx::paintSkin(QImage& image) const
{
    image.fill(Qt::transparent);
    if (m_pending.skin.handle() == 0)
        return;
    QPainter p(&image);
    p.drawImage(0, 0, m_pending.skin.image());
}

void ButtonEx::paintOutline(QImage& image) const
{
    const QRgb key = color(m_transparentColor).rgb() & RGB_MASK;
    if (m_pending.skin != m_outlinePicture || key != m_outlineKey) {
        m_outlineCache = ImageOps::faceOutline(m_pending.skin.image(), key, 2);
        m_outlinePicture = m_pending.skin;
        m_outlineKey = key;
    }
    // The outline stops short of the caption: across a letter it would read as part of it.
    const QRect clear = captionInk(image).adjusted(-1, -1, 1, 1);
    QList<QPoint> shown;
    shown.reserve(m_outlineCache.size());
    for (const QPoint& p : std::as_const(m_outlineCache))
        if (!clear.contains(p))
            shown.append(p);
    ImageOps::invertEveryOther(image, shown, image.devicePixelRatio());
}

QRect ButtonEx::captionInk(const QImage& like) const
{
    QImage layer(like.size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(like.devicePixelRatio());
    layer.fill(Qt::transparent);
    paintCaption(layer);
    QRect ink;
    for (int y = 0; y < layer.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            if (qAlpha(line[x]) != 0)
                ink |= QRect(x, y, 1, 1);
    }
    if (ink.isEmpty())
        return {};
    // Every pixel of the control that shares a screen pixel with the ink.
    const qreal r = like.devicePixelRatio();
    return QRect(QPoint(int(std::floor(ink.left() / r)), int(std::floor(ink.top() / r))),
                 QPoint(int(std::ceil((ink.right() + 1) / r)) - 1,
                        int(std::ceil((ink.bottom() + 1) / r)) - 1));
}

void ButtonEx::DrawPicture(int state)
{
    if (!m_enabled)
        state = StateDisabled;
    m_pending.holder = pictureForState(
        state, {&m_pictureDown, &m_picture, &m_pictureOver, &m_pictureDisabled, &m_pictureFocus},
        m_picture);
    m_pending.pictureState = state;
}

void ButtonEx::paintPicture(QImage& image) const
{
    const PictureRef& holder = m_pending.holder;
    const int state = m_pending.pictureState;
    if (holder.handle() == 0)
        return;

    const QImage pic = holder.image();
    const int h = pic.height();
    const int H = height();
    int x;
    int y;
    if (m_appearance == 2) {
        x = 0;
        y = std::max(0, H / 2 - h / 2);
    } else {
        x = 6;
        y = std::max(6, H / 2 - h / 2);
    }
    if (state == StateDown) {
        ++x;
        ++y;
    }
    x += m_pictureOffsetX;
    y += m_pictureOffsetY;
    m_holderPos = QPoint(x, y);

    const QRect from(0, 0, pic.width(), pic.height());
    const bool silhouette = m_highlightPicture && (state == StateDown || state == StateOver);
    // The silhouette's key is the picture's own top-left pixel, never TransparentColor.
    QRgb key = pic.pixel(0, 0);
    if (!silhouette) {
        if (m_transparentColor == HostColors::FromPicture)
            key = pic.width() > 1 && pic.height() > 1 ? pic.pixel(1, 1) : pic.pixel(0, 0);
        else
            key = color(m_transparentColor).rgb();
    }
    if (image.devicePixelRatio() == 1) {
        if (silhouette)
            ImageOps::drawSilhouette(image, m_holderPos, pic, from, key, color(m_highlightColor));
        else
            ImageOps::blitTransparent(image, m_holderPos, pic, from, key);
        return;
    }
    // At another scale the picture is scaled smoothly with its key colour already cut out.
    const QImage sprite = silhouette ? ImageOps::silhouetteSprite(pic, key, color(m_highlightColor))
                                     : ImageOps::keyedSprite(pic, key);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(m_holderPos, pic.size()), sprite);
}

void ButtonEx::DrawCaption(int state)
{
    m_pending.captionState = state;
    m_pending.pointerLeft = pointerLeft();
}

void ButtonEx::paintCaption(QImage& image) const
{
    const int state = m_pending.captionState;
    QColor text = m_borderStyle == 4 ? color(HostColors::GrayText) : color(m_foreColor);
    if (state == StateOver || (state == StateDown && !m_pending.pointerLeft))
        text = color(m_highlightColor);

    // Measured without the first "&" only, even when it is half of an "&&".
    QString measured = m_caption;
    const int amp = measured.indexOf(u'&');
    if (amp >= 0)
        measured.remove(amp, 1);
    const QFontMetrics fm(m_font);
    const int tw = fm.horizontalAdvance(measured);
    const int th = fm.height();
    const int W = width();
    const int H = height();

    const int p = state == StateDown && m_picture.hasObject() ? -1 : 0;
    int x;
    if (m_pending.holder.handle() != 0)
        x = (W + (p + m_holderPos.x() + m_pending.holder.widthPixels())) / 2 - tw / 2;
    else
        x = p + W / 2 - tw / 2;
    int y = H / 2 - th / 2;
    if (state == StateDown) {
        ++x;
        ++y;
    }
    x += m_captionOffsetX;
    y += m_captionOffsetY;

    QPainter painter(&image);
    painter.setFont(m_font);
    // The caption reads left to right whatever the direction; right-to-left only right-aligns it
    // in the box its whole text measures, the "&"s included, as the host's text drawing does.
    painter.setLayoutDirection(Qt::LeftToRight);
    const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignTop | Qt::AlignLeft |
                      Qt::TextForceLeftToRight;
    const int shown = fm.horizontalAdvance(QString(m_caption)
                                               .replace(QLatin1String("&&"), QLatin1String("\x01"))
                                               .remove(u'&')
                                               .replace(u'\x01', u'&'));
    if (m_rightToLeft)
        x += fm.horizontalAdvance(m_caption) - shown;
    const QRect box(x, y, shown, th);
    if (!m_enabled) {
        // Embossed: a light copy one pixel down and right under a shadow-coloured one.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(box.translated(1, 1), flags, m_caption);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(box, flags, m_caption);
    } else {
        painter.setPen(text);
        painter.drawText(box, flags, m_caption);
    }
}

// The pixels of the last request, at the widget's device pixel ratio. Lengths are the control's
// own pixels: at a ratio of 2 a one-pixel edge is two pixels wide, skins and pictures are scaled
// smoothly, and the caption is drawn at the full resolution.
void ButtonEx::compose() const
{
    const qreal ratio = devicePixelRatioF();
    const QSize logical = size().expandedTo(QSize(1, 1));
    QImage image(logical, QImage::Format_ARGB32_Premultiplied);
    image.fill(color(m_backColor));
    if (m_pending.skinned)
        paintSkin(image);
    else
        paintFrame(image);
    if (ratio != 1) {
        const QSize device(std::max(1, int(std::lround(logical.width() * ratio))),
                           std::max(1, int(std::lround(logical.height() * ratio))));
        image = image.scaled(device, Qt::IgnoreAspectRatio,
                             m_pending.skinned ? Qt::SmoothTransformation : Qt::FastTransformation);
        image.setDevicePixelRatio(ratio);
    }
    if (m_pending.skinned && m_pending.outline)
        paintOutline(image);
    paintPicture(image);
    paintCaption(image);
    m_image = image;
    m_stale = false;
}

void ButtonEx::applyMask()
{
    if (m_wantedMask == m_appliedMask)
        return;
    if (m_wantedMask)
        setMask(*m_wantedMask);
    else
        clearMask();
    m_appliedMask = m_wantedMask;
}
