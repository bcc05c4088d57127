#include "controls/buttonex/buttonex.h"

#include "controls/buttonex/imageops.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMetaClassInfo>
#include <QPainter>
#include <cmath>

ButtonEx::ButtonEx(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    resize(80, 24); // 1200 x 360 twips, before any property
    // A button made in code is a new control; a stored design overrides this when read.
    InitProperties();
}

ButtonEx::~ButtonEx() = default;

QString ButtonEx::description(const char* member)
{
    const QMetaObject& mo = staticMetaObject;
    const int i = mo.indexOfClassInfo(member);
    return i < 0 ? QString() : QString::fromUtf8(mo.classInfo(i).value());
}

QSize ButtonEx::sizeHint() const
{
    return size();
}

QColor ButtonEx::color(HostColor c) const
{
    return toQColor(c, palette());
}

QFont ButtonEx::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

void ButtonEx::changed(const char* name)
{
    emit PropertyChanged(QString::fromLatin1(name));
}

// ---- Properties -------------------------------------------------------------------------

void ButtonEx::setAllowDefault(bool NewValue)
{
    m_allowDefault = NewValue;
    Redraw(m_currentState);
    changed("AllowDefault");
}

void ButtonEx::setAllowFocus(bool NewValue)
{
    m_allowFocus = NewValue;
    Redraw(m_currentState);
    changed("AllowFocus");
}

void ButtonEx::setAppearance(int NewValue)
{
    m_appearance = NewValue;
    Redraw(m_currentState);
    changed("Appearance");
}

void ButtonEx::setBackColor(HostColor NewValue)
{
    m_backColor = NewValue;
    Redraw(m_currentState);
    changed("BackColor");
}

void ButtonEx::setBorderStyle(int NewValue)
{
    m_borderStyle = NewValue;
    Redraw(m_currentState);
    changed("BorderStyle");
}

void ButtonEx::setCaption(const QString& NewValue)
{
    m_caption = NewValue;
    updateAccessKey();
    Redraw(m_currentState);
    changed("Caption");
}

void ButtonEx::setCaptionOffsetX(int NewValue)
{
    m_captionOffsetX = NewValue;
    Redraw(m_currentState);
    changed("CaptionOffsetX");
}

void ButtonEx::setCaptionOffsetY(int NewValue)
{
    m_captionOffsetY = NewValue;
    Redraw(m_currentState);
    changed("CaptionOffsetY");
}

void ButtonEx::setEnabled(bool NewValue)
{
    m_enabled = NewValue;
    m_syncingEnabled = true;
    QWidget::setEnabled(NewValue);
    m_syncingEnabled = false;
    if (NewValue)
        m_currentState = StateUp;
    Redraw(m_currentState);
    changed("Enabled");
}

void ButtonEx::setForeColor(HostColor NewValue)
{
    m_foreColor = NewValue;
    Redraw(m_currentState);
    changed("ForeColor");
}

void ButtonEx::setFont(const QFont& NewValue)
{
    m_font = NewValue;
    QWidget::setFont(NewValue);
    Redraw(m_currentState);
    changed("Font");
}

void ButtonEx::setHighlightColor(HostColor NewValue)
{
    m_highlightColor = NewValue;
    Redraw(m_currentState);
    changed("HighlightColor");
}

void ButtonEx::setHighlightPicture(bool NewValue)
{
    m_highlightPicture = NewValue;
    Redraw(m_currentState);
    changed("HighlightPicture");
}

namespace {

void applyPointer(QWidget* w, int pointer, const PictureRef& icon)
{
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor,
    };
    const qint16 p = qint16(pointer);
    if (p == 99 && icon.handle() != 0)
        w->setCursor(QCursor(QPixmap::fromImage(icon.image())));
    else if (p > 0 && p < qint16(std::size(shapes)))
        w->setCursor(shapes[p]);
    else
        w->unsetCursor();
}

} // namespace

void ButtonEx::setMouseIcon(const PictureRef& NewValue)
{
    m_mouseIcon = NewValue;
    applyPointer(this, m_mousePointer, m_mouseIcon);
    changed("MouseIcon");
}

void ButtonEx::setMousePointer(int NewValue)
{
    m_mousePointer = NewValue;
    applyPointer(this, m_mousePointer, m_mouseIcon);
    changed("MousePointer");
}

void ButtonEx::setOLEDropMode(int NewValue)
{
    m_oleDropMode = NewValue;
    changed("OLEDropMode");
}

void ButtonEx::setPicture(const PictureRef& NewValue)
{
    m_picture = NewValue;
    m_holder = NewValue;
    Redraw(m_currentState);
    changed("Picture");
}

void ButtonEx::setPictureDisabled(const PictureRef& NewValue)
{
    m_pictureDisabled = NewValue;
    changed("PictureDisabled");
}

void ButtonEx::setPictureDown(const PictureRef& NewValue)
{
    m_pictureDown = NewValue;
    changed("PictureDown");
}

void ButtonEx::setPictureFocus(const PictureRef& New_PictureFocus)
{
    m_pictureFocus = New_PictureFocus;
    changed("PictureFocus");
}

void ButtonEx::setPictureOffsetX(int NewValue)
{
    m_pictureOffsetX = NewValue;
    Redraw(m_currentState);
    changed("PictureOffsetX");
}

void ButtonEx::setPictureOffsetY(int NewValue)
{
    m_pictureOffsetY = NewValue;
    Redraw(m_currentState);
    changed("PictureOffsetY");
}

void ButtonEx::setPictureOver(const PictureRef& New_PictureOver)
{
    m_pictureOver = New_PictureOver;
    changed("PictureOver");
}

void ButtonEx::setRightToLeft(bool NewValue)
{
    m_rightToLeft = NewValue;
    setLayoutDirection(NewValue ? Qt::RightToLeft : Qt::LeftToRight);
    Redraw(m_currentState);
    changed("RightToLeft");
}

void ButtonEx::setSkinDisabled(const PictureRef& NewValue)
{
    m_skinDisabled = NewValue;
    Redraw(m_currentState);
    changed("SkinDisabled");
}

void ButtonEx::setSkinDown(const PictureRef& NewValue)
{
    m_skinDown = NewValue;
    Redraw(m_currentState);
    changed("SkinDown");
}

void ButtonEx::setSkinFocus(const PictureRef& NewValue)
{
    m_skinFocus = NewValue;
    Redraw(m_currentState);
    changed("SkinFocus");
}

void ButtonEx::setSkinOver(const PictureRef& NewValue)
{
    m_skinOver = NewValue;
    Redraw(m_currentState);
    changed("SkinOver");
}

void ButtonEx::setSkinUp(const PictureRef& NewValue)
{
    m_skinUp = NewValue;
    Redraw(m_currentState);
    changed("SkinUp");
}

void ButtonEx::setStyle(int NewValue)
{
    m_style = NewValue;
    Redraw(m_currentState);
    changed("Style");
}

void ButtonEx::setToolTipText(const QString& NewValue)
{
    // The tip goes to the hidden picture holder, so none shows over the button.
    m_toolTipText = NewValue;
    changed("ToolTipText");
}

void ButtonEx::setTransparentColor(HostColor NewValue)
{
    m_transparentColor = NewValue;
    Redraw(m_currentState);
    changed("TransparentColor");
}

void ButtonEx::setValue(int NewValue)
{
    m_value = NewValue;
    Redraw(NewValue);
    changed("Value");
}

void ButtonEx::setWhatsThisHelpID(int NewValue)
{
    m_whatsThisHelpID = NewValue;
    changed("WhatsThisHelpID");
}

// ---- Host side --------------------------------------------------------------------------

void ButtonEx::setUserMode(bool running)
{
    m_userMode = running;
    if (!running)
        m_polling = false;
    Redraw(m_currentState);
}

// ---- Drawing ----------------------------------------------------------------------------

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
    m_surfaceTransparent = false;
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
    m_surfaceTransparent = false;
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
    m_surfaceTransparent = true;
    PictureRef background = m_skinUp;
    const PictureRef* byState = nullptr;
    switch (state) {
    case StateDown:
        byState = &m_skinDown;
        break;
    case StateUp:
        byState = &m_skinUp;
        break;
    case StateOver:
        byState = &m_skinOver;
        break;
    case StateDisabled:
        byState = &m_skinDisabled;
        break;
    case StateFocus:
        byState = &m_skinFocus;
        break;
    default:
        break;
    }
    if (byState && byState->hasObject())
        background = *byState;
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
        QRegion region;
        const QImage rgb = skin.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            int x = 0;
            while (x < rgb.width()) {
                while (x < rgb.width() && (line[x] & RGB_MASK) == key)
                    ++x;
                const int start = x;
                while (x < rgb.width() && (line[x] & RGB_MASK) != key)
                    ++x;
                if (x > start)
                    region += QRect(start, y, x - start, 1);
            }
        }
        m_maskCache = region;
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
    m_holder = m_picture;
    if (!m_enabled)
        state = StateDisabled;
    const PictureRef* byState = nullptr;
    switch (state) {
    case StateDown:
        byState = &m_pictureDown;
        break;
    case StateUp:
        byState = &m_picture;
        break;
    case StateOver:
        byState = &m_pictureOver;
        break;
    case StateDisabled:
        byState = &m_pictureDisabled;
        break;
    case StateFocus:
        byState = &m_pictureFocus;
        break;
    default:
        break;
    }
    if (byState && byState->hasObject())
        m_holder = *byState;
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
    int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignTop;
    const int shown = fm.horizontalAdvance(QString(m_caption)
                                               .replace(QLatin1String("&&"), QLatin1String("\x01"))
                                               .remove(u'&')
                                               .replace(u'\x01', u'&'));
    QRect box(x, y, shown, th);
    if (m_rightToLeft) {
        flags |= Qt::AlignRight | Qt::TextForceRightToLeft;
        painter.setLayoutDirection(Qt::RightToLeft);
    } else {
        flags |= Qt::AlignLeft | Qt::TextForceLeftToRight;
    }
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
