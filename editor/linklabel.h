#pragma once

#include <QLabel>

// A label that is a link: a click of the left button within it raises clicked(). To assistive
// technology it is a link named by its text, whose press action clicks it.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    // What a click does; the press action of assistive technology comes here.
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
