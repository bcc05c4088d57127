#pragma once

#include <QWidget>

// The program's push button. It raises Click when pressed and released over it with the left
// button, or when Space or Enter is pressed while it has the focus.
class ButtonEx : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    explicit ButtonEx(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);

    QSize sizeHint() const override;

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_caption = QStringLiteral("ButtonEx1");
    bool m_pressed = false;
};
