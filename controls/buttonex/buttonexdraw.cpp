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
    QPainter p(this);
    p.drawImage(0, 0, m_image);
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
    ImageOps::drawFocusRect(m_image, QRect(0, 0, width(), height()));
    Refresh();
}

void ButtonEx::Redraw(int state)
{
    // A press is not shown again until the pointer has come back onto the button.
    if (pointerLeft() && state == StateDown)
        return;
    ++m_compositions;
    m_wantedMask.reset();
    m_image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(color(m_backColor));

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
    applyMask();
    update();
}

void ButtonEx::DrawFrame(int state, bool focused)
{
    using namespace ImageOps;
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
            drawEdge(m_image, r, BorderOuter, Mono | Adjust | Rect, pal);
    };
    if (state == StateUp) {
        if (m_appearance == 1 && m_borderStyle != 0) {
            defaultFrame();
            drawEdge(m_image, r, raised, Rect, pal);
        } else if (m_appearance == 0 && m_borderStyle == 4) {
            defaultFrame();
            const QColor grey = color(HostColors::GrayText);
            const int R = r.left() + r.width();
            const int B = r.top() + r.height();
            drawLine(m_image, 0, 0, R - 1, 0, grey);
            drawLine(m_image, 0, 0, 0, B, grey);
            drawLine(m_image, R - 1, 0, R - 1, B, grey);
            drawLine(m_image, 0, B - 1, R - 1, B - 1, grey);
        } else {
            focused = false;
        }
    } else if (state == StateOver) {
        defaultFrame();
        drawEdge(m_image, r, raised, Rect, pal);
    } else if (state == StateDown && m_borderStyle != 0) {
        if (focused && m_allowDefault) {
            defaultFrame();
            drawEdge(m_image, r, SunkenOuter, Flat | Rect, pal);
        } else {
            drawEdge(m_image, r, sunken, Rect, pal);
        }
    }
    if (m_allowFocus && focused)
        drawFocusRect(m_image, QRect(QPoint(4, 4), QPoint(width() - 5, height() - 5)));
    m_currentState = state;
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
    m_image.fill(Qt::transparent);
    if (background.handle() == 0)
        return;
    const QImage skin = background.image();
    {
        QPainter p(&m_image);
        p.drawImage(0, 0, skin);
    }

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

void ButtonEx::DrawPicture(int state)
{
    if (!m_enabled)
        state = StateDisabled;
    m_holder = pictureForState(
        state, {&m_pictureDown, &m_picture, &m_pictureOver, &m_pictureDisabled, &m_pictureFocus},
        m_picture);
    if (m_holder.handle() == 0)
        return;

    const QImage pic = m_holder.image();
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
    if (m_highlightPicture && (state == StateDown || state == StateOver)) {
        // The silhouette's key is the picture's own top-left pixel, never TransparentColor.
        ImageOps::drawSilhouette(m_image, m_holderPos, pic, from, pic.pixel(0, 0),
                                 color(m_highlightColor));
    } else {
        QRgb key;
        if (m_transparentColor == HostColors::FromPicture)
            key = pic.width() > 1 && pic.height() > 1 ? pic.pixel(1, 1) : pic.pixel(0, 0);
        else
            key = color(m_transparentColor).rgb();
        ImageOps::blitTransparent(m_image, m_holderPos, pic, from, key);
    }
}

void ButtonEx::DrawCaption(int state)
{
    QColor text = m_borderStyle == 4 ? color(HostColors::GrayText) : color(m_foreColor);
    if (state == StateOver || (state == StateDown && !pointerLeft()))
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
    if (m_holder.handle() != 0)
        x = (W + (p + m_holderPos.x() + m_holder.widthPixels())) / 2 - tw / 2;
    else
        x = p + W / 2 - tw / 2;
    int y = H / 2 - th / 2;
    if (state == StateDown) {
        ++x;
        ++y;
    }
    x += m_captionOffsetX;
    y += m_captionOffsetY;

    QPainter painter(&m_image);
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
