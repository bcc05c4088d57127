#pragma once

#include "controls/buttonex/hostcolor.h"
#include "controls/buttonex/picture.h"
#include "controls/buttonex/propertybag.h"

#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <optional>

class QMimeData;
class QWindow;

// The program's skinned push button. It composes its whole look into one image on every state
// or property change and only shows that image when painted. Its properties carry the names,
// initial values and setter side effects of the stored designs; its events are signals with
// mouse coordinates in twips.
class ButtonEx : public QWidget {
    Q_OBJECT

    Q_PROPERTY(bool AllowDefault READ AllowDefault WRITE setAllowDefault)
    Q_PROPERTY(bool AllowFocus READ AllowFocus WRITE setAllowFocus)
    Q_PROPERTY(int Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(int CaptionOffsetX READ CaptionOffsetX WRITE setCaptionOffsetX)
    Q_PROPERTY(int CaptionOffsetY READ CaptionOffsetY WRITE setCaptionOffsetY)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(quint32 HighlightColor READ HighlightColor WRITE setHighlightColor)
    Q_PROPERTY(bool HighlightPicture READ HighlightPicture WRITE setHighlightPicture)
    Q_PROPERTY(quintptr hdc READ hdc)
    Q_PROPERTY(quintptr hWnd READ hWnd)
    Q_PROPERTY(PictureRef MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(int MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(int OLEDropMode READ OLEDropMode WRITE setOLEDropMode)
    Q_PROPERTY(PictureRef Picture READ Picture WRITE setPicture)
    Q_PROPERTY(PictureRef PictureDisabled READ PictureDisabled WRITE setPictureDisabled)
    Q_PROPERTY(PictureRef PictureDown READ PictureDown WRITE setPictureDown)
    Q_PROPERTY(PictureRef PictureFocus READ PictureFocus WRITE setPictureFocus)
    Q_PROPERTY(int PictureOffsetX READ PictureOffsetX WRITE setPictureOffsetX)
    Q_PROPERTY(int PictureOffsetY READ PictureOffsetY WRITE setPictureOffsetY)
    Q_PROPERTY(PictureRef PictureOver READ PictureOver WRITE setPictureOver)
    Q_PROPERTY(bool RightToLeft READ RightToLeft WRITE setRightToLeft)
    Q_PROPERTY(PictureRef SkinDisabled READ SkinDisabled WRITE setSkinDisabled)
    Q_PROPERTY(PictureRef SkinDown READ SkinDown WRITE setSkinDown)
    Q_PROPERTY(PictureRef SkinFocus READ SkinFocus WRITE setSkinFocus)
    Q_PROPERTY(PictureRef SkinOver READ SkinOver WRITE setSkinOver)
    Q_PROPERTY(PictureRef SkinUp READ SkinUp WRITE setSkinUp)
    Q_PROPERTY(int Style READ Style WRITE setStyle)
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)
    Q_PROPERTY(quint32 TransparentColor READ TransparentColor WRITE setTransparentColor)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(int WhatsThisHelpID READ WhatsThisHelpID WRITE setWhatsThisHelpID)

public:
    enum State : int {
        StateDown = 0,
        StateUp = 1,
        StateOver = 2,
        StateDisabled = 3,
        StateFocus = 4,
    };
    Q_ENUM(State)

    // The host's twips per pixel (96 dots per inch): mouse events report X and Y in twips.
    static constexpr int TwipsPerPixel = 15;

    explicit ButtonEx(QWidget* parent = nullptr);
    ~ButtonEx() override;

    // The published one-line description of a member or event; empty when it has none.
    static QString description(const char* member);

    bool AllowDefault() const { return m_allowDefault; }
    void setAllowDefault(bool NewValue);
    bool AllowFocus() const { return m_allowFocus; }
    void setAllowFocus(bool NewValue);
    int Appearance() const { return m_appearance; }
    void setAppearance(int NewValue);
    HostColor BackColor() const { return m_backColor; }
    void setBackColor(HostColor NewValue);
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int NewValue);
    QString Caption() const { return m_caption; }
    void setCaption(const QString& NewValue);
    int CaptionOffsetX() const { return m_captionOffsetX; }
    void setCaptionOffsetX(int NewValue);
    int CaptionOffsetY() const { return m_captionOffsetY; }
    void setCaptionOffsetY(int NewValue);
    bool Enabled() const { return m_enabled; }
    // Hides QWidget::setEnabled on purpose; a plain QWidget::setEnabled call comes through
    // changeEvent to the same place.
    void setEnabled(bool NewValue);
    HostColor ForeColor() const { return m_foreColor; }
    void setForeColor(HostColor NewValue);
    QFont Font() const { return m_font; }
    void setFont(const QFont& NewValue);
    HostColor HighlightColor() const { return m_highlightColor; }
    void setHighlightColor(HostColor NewValue);
    bool HighlightPicture() const { return m_highlightPicture; }
    void setHighlightPicture(bool NewValue);
    // Qt paints through QPainter, so there is no device context; always 0.
    quintptr hdc() const { return 0; }
    quintptr hWnd() const { return quintptr(internalWinId()); }
    PictureRef MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const PictureRef& NewValue);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int NewValue);
    int OLEDropMode() const { return m_oleDropMode; }
    void setOLEDropMode(int NewValue);
    PictureRef Picture() const { return m_picture; }
    void setPicture(const PictureRef& NewValue);
    PictureRef PictureDisabled() const { return m_pictureDisabled; }
    void setPictureDisabled(const PictureRef& NewValue);
    PictureRef PictureDown() const { return m_pictureDown; }
    void setPictureDown(const PictureRef& NewValue);
    PictureRef PictureFocus() const { return m_pictureFocus; }
    void setPictureFocus(const PictureRef& New_PictureFocus);
    int PictureOffsetX() const { return m_pictureOffsetX; }
    void setPictureOffsetX(int NewValue);
    int PictureOffsetY() const { return m_pictureOffsetY; }
    void setPictureOffsetY(int NewValue);
    PictureRef PictureOver() const { return m_pictureOver; }
    void setPictureOver(const PictureRef& New_PictureOver);
    bool RightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool NewValue);
    PictureRef SkinDisabled() const { return m_skinDisabled; }
    void setSkinDisabled(const PictureRef& NewValue);
    PictureRef SkinDown() const { return m_skinDown; }
    void setSkinDown(const PictureRef& NewValue);
    PictureRef SkinFocus() const { return m_skinFocus; }
    void setSkinFocus(const PictureRef& NewValue);
    PictureRef SkinOver() const { return m_skinOver; }
    void setSkinOver(const PictureRef& NewValue);
    PictureRef SkinUp() const { return m_skinUp; }
    void setSkinUp(const PictureRef& NewValue);
    int Style() const { return m_style; }
    void setStyle(int NewValue);
    QString ToolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString& NewValue);
    HostColor TransparentColor() const { return m_transparentColor; }
    void setTransparentColor(HostColor NewValue);
    int Value() const { return m_value; }
    void setValue(int NewValue);
    int WhatsThisHelpID() const { return m_whatsThisHelpID; }
    void setWhatsThisHelpID(int NewValue);

    // Life cycle as the host drives it: a control placed for the first time, a control loaded
    // from a window's stored design, a control saved with its window.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Host side. Design mode: the focus look and the hover tracking are run-time only.
    bool userMode() const { return m_userMode; }
    void setUserMode(bool running);
    // The window's default (Enter) and cancel (Escape) button: either key, when no control of the
    // window takes it for itself, raises Click. A focused button takes Enter and Space itself.
    void setDefault(bool on);
    void setCancel(bool on);
    // The host's "DisplayAsDefault" ambient notice.
    void displayAsDefaultChanged(bool displayAsDefault);

    // Control state (read-only from outside; tests and designers look at it).
    int CurrentState() const { return m_currentState; }
    QString LastCrossing() const { return m_lastCrossing; }
    bool FocusShown() const { return m_focusShown; }
    // The focus came to this button by the keyboard and no click has come since: the skins'
    // dotted outline shows while it holds the focus.
    bool KeyboardFocus() const { return m_keyboardFocus; }
    // The hover tracking that stands in for a polling timer: on from a move until the pointer
    // is found outside.
    bool isPolling() const { return m_polling; }
    // Watching the window's moves: the pointer is off the widget but still within the control's
    // box (its right and bottom edges, a skin's cut-out parts).
    bool isWatchingWindow() const { return !m_watchedWindow.isNull(); }
    // How often the pointer was looked at while watching (every LeaveCheckMs).
    int leaveChecks() const { return m_leaveChecks; }
    static constexpr int LeaveCheckMs = 100;
    // The access key taken from the caption ("" when none, or when cleared by a final "&").
    QString accessKey() const { return m_accessKey; }
    // The composed image, as shown.
    QImage image() const;
    int compositionCount() const { return m_compositions; }

    QSize sizeHint() const override;

    // The caption as shown: "&&" as "&", the access key's "&" left out.
    static QString captionShown(const QString& caption);

public slots:
    // What a primary-button click on the control does, without the mouse events: the press and
    // release looks, the latch of a latching button, and Click. Assistive technology presses
    // the button through it.
    void click();
    void ClearHighlight();
    void DrawHighlight();
    void Refresh();
    void OLEDrag();

signals:
    void Click();
    void KeyDown(short KeyCode, short Shift);
    void KeyPress(short KeyAscii);
    void KeyUp(short KeyCode, short Shift);
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseEnter();
    void MouseExit();
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    // Drag and drop, with the host's arguments by reference: a handler's Effect goes back.
    void OLECompleteDrag(int& Effect);
    void OLEDragDrop(const QMimeData* Data, int& Effect, short& Button, short& Shift, float& X,
                     float& Y);
    void OLEDragOver(const QMimeData* Data, int& Effect, short& Button, short& Shift, float& X,
                     float& Y, short& State);
    void OLEGiveFeedback(int& Effect, bool& DefaultCursors);
    void OLESetData(const QMimeData* Data, short& DataFormat);
    void OLEStartDrag(QMimeData* Data, int& AllowedEffects);
    void Resize();
    // After every setter, so a designer can mark the stored design as modified.
    void PropertyChanged(const QString& name);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Drawing (buttonexdraw.cpp).
    void Redraw(int state);
    void DrawFrame(int state, bool focused);
    void DrawSkin(int state, bool focused);
    void DrawPicture(int state);
    void DrawCaption(int state);
    // The pixels of the last request (buttonexdraw.cpp), composed when first needed.
    void compose() const;
    void paintFrame(QImage& image) const;
    void paintSkin(QImage& image) const;
    void paintOutline(QImage& image) const;
    // The box of the caption's ink in the control's pixels, drawn as on the image; empty when the
    // caption has none.
    QRect captionInk(const QImage& like) const;
    void paintPicture(QImage& image) const;
    void paintCaption(QImage& image) const;
    QColor color(HostColor c) const;
    void applyMask();

    // Input and states (buttonexinput.cpp).
    void moveRule(int button, int shift, QPointF pos);
    void pollTick(bool outside);
    void stopPolling();
    // Inside the control's box: 0 <= x <= width and 0 <= y <= height, both ends included.
    bool insideBox(QPointF pos) const;
    void watchWindow();
    void stopWatchingWindow();
    void raiseCrossing(const char* name);
    // The pointer went out after it last came in.
    bool pointerLeft() const { return m_lastCrossing == QLatin1String("MouseExit"); }
    void sizeNotice();
    void updateAccessKey();
    void updateHostKeys();
    // The window's Enter or Escape for this default or cancel button: true when it pressed it.
    bool hostKey(QKeyEvent* event);

    void changed(const char* name);
    QFont ambientFont() const;

    // Properties.
    bool m_allowDefault = true;
    bool m_allowFocus = true;
    int m_appearance = 1;
    HostColor m_backColor = HostColors::ButtonFace;
    int m_borderStyle = 1;
    QString m_caption = QStringLiteral("ButtonEx1");
    int m_captionOffsetX = 0;
    int m_captionOffsetY = 0;
    bool m_enabled = true;
    HostColor m_foreColor = HostColors::ButtonText;
    QFont m_font;
    HostColor m_highlightColor = HostColors::ButtonText;
    bool m_highlightPicture = false;
    PictureRef m_mouseIcon;
    int m_mousePointer = 0;
    int m_oleDropMode = 0;
    PictureRef m_picture;
    PictureRef m_pictureDisabled;
    PictureRef m_pictureDown;
    PictureRef m_pictureFocus;
    int m_pictureOffsetX = 0;
    int m_pictureOffsetY = 0;
    PictureRef m_pictureOver;
    bool m_rightToLeft = false;
    PictureRef m_skinDisabled;
    PictureRef m_skinDown;
    PictureRef m_skinFocus;
    PictureRef m_skinOver;
    PictureRef m_skinUp;
    int m_style = 0;
    QString m_toolTipText;
    HostColor m_transparentColor = 0x00FF0000;
    int m_value = 1;
    int m_whatsThisHelpID = 0;

    // Control state.
    int m_currentState = 0;
    QString m_lastCrossing;
    bool m_focusShown = false;
    bool m_keyboardFocus = false;
    bool m_polling = false;
    QPointer<QWindow> m_watchedWindow;
    QBasicTimer m_leaveCheck;
    int m_leaveChecks = 0;
    QString m_accessKey;
    int m_accessKeyId = 0;
    bool m_userMode = true;
    bool m_isDefault = false;
    bool m_isCancel = false;
    // The window whose unclaimed Enter and Escape reach this default or cancel button.
    QPointer<QWidget> m_keyWindow;
    bool m_spaceDown = false;
    bool m_pressedHere = false;
    bool m_syncingEnabled = false;

    // Surface.
    // What the last request asked for, drawn by compose() into the image when it is needed.
    struct Composition {
        bool skinned = false;
        int backState = StateUp;
        bool backFocused = false;
        PictureRef skin;
        bool outline = false;
        PictureRef holder;
        int pictureState = StateUp;
        int captionState = StateUp;
        bool pointerLeft = false;
    };
    Composition m_pending;
    mutable QImage m_image;
    mutable bool m_stale = true;
    mutable PictureRef m_outlinePicture;
    mutable QRgb m_outlineKey = 0;
    mutable QList<QPoint> m_outlineCache;
    // Where the current state's picture was last placed.
    mutable QPoint m_holderPos;
    // The window shape wanted by the last composition, and the one applied.
    std::optional<QRegion> m_wantedMask;
    std::optional<QRegion> m_appliedMask;
    PictureRef m_maskPicture;
    QRgb m_maskKey = 0;
    QRegion m_maskCache;
    bool m_resizeSeen = false;
    int m_compositions = 0;
};
