/*
 * Builds a ButtonEx and holds its caption and cursor helpers and its property setters. Most
 * setters follow one order: store the field, call Redraw for the current state so the composed
 * image matches, then call changed, which emits PropertyChanged with the property's name. The
 * setters for drop mode, help ID, tool tip and the four alternate Picture images store and notify
 * without redrawing. The cursor setters apply the cursor instead of redrawing, and setValue
 * redraws the state equal to its new value. setUserMode is the host's switch between design time
 * and run time.
 */
#include "controls/buttonex/buttonex.h"

#include "controls/buttonex/buttonexaccessible.h"

#include <QAccessible>
#include <QApplication>

ButtonEx::ButtonEx(QWidget* parent) : QWidget(parent)
{
    ButtonExAccessibility::install();
    // Strong focus lets both Tab and clicks give focus; mouse tracking delivers moves with no
    // button held, which hover tracking needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // At TwipsPerPixel 15, 1200 / 15 = 80 and 360 / 15 = 24.
    resize(80, 24); // 1200 x 360 twips, before any property
    // A button made in code is a new control; a stored design overrides this when read.
    InitProperties();
}

ButtonEx::~ButtonEx()
{
    // Stops the window watching that isWatchingWindow reports before the widget goes away.
    stopWatchingWindow();
}

QSize ButtonEx::sizeHint() const
{
    // Returns the current size, so a layout keeps the size that a design or resize gave rather
    // than growing or shrinking the button.
    return size();
}

// Drops every lone '&' and turns each "&&" into one '&': "Save && &Quit" shows as "Save & Quit",
// and a final lone '&' disappears.
QString ButtonEx::captionShown(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&')
                shown += caption[++i];
            continue;
        }
        shown += caption[i];
    }
    return shown;
}

QFont ButtonEx::ambientFont() const
{
    // Without a parent, the application font stands in.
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
    // The access key is recomputed before the redraw so both follow the new caption; the
    // accessibility notice is built only while a client is active.
    updateAccessKey();
    Redraw(m_currentState);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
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
    // m_syncingEnabled is true only during the base-class call, so whatever that call triggers
    // synchronously, such as changeEvent, can tell the call came from here.
    m_syncingEnabled = true;
    QWidget::setEnabled(NewValue);
    m_syncingEnabled = false;
    // Enabling returns the look to StateUp; disabling keeps the current state and redraws it.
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
    // The widget's own font is set as well, so QWidget::font() agrees with the property.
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
    // The value is cut to 16 bits. 99 with an icon that has a handle uses the icon's image, and 1
    // to 15 index the table. Anything else, including 0 and 99 without an icon, falls back to the
    // inherited cursor.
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
    // A pointer change takes effect at once and needs no redraw.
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
    // The widget's layout direction follows the property.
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
    // Only the accessibility description is notified of the change; the button is not redrawn.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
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
    // Draws the state numbered by the new value (0 Down, 1 Up) rather than m_currentState, which
    // this setter leaves unchanged.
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
    // Leaving run time ends hover polling, and the redraw makes the look match the new mode.
    m_userMode = running;
    if (!running)
        stopPolling();
    Redraw(m_currentState);
}
