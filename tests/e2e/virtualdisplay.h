#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// A private X display for the tests: an Xvfb server on the first free display number, stopped
// with this object. Input reaches it as a user's would, through xdotool's XTEST events.
// Makes a child started through the process die with the test, even when the test itself is
// killed (a CTest time-out), so no server or program outlives it.
void dieWithTest(QProcess& process);

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server and waits until it takes clients. The empty text when it runs, else why
    // it could not be had.
    QString start();
    void stop();
    // ":N"
    QString name() const { return m_name; }

    // Runs xdotool on this display: its output, trimmed, or nothing when it failed.
    std::optional<QString> xdotool(const QStringList& args) const;
    // Polls for a viewable window whose name matches the pattern (a regular expression); 0 when
    // none appears within the time.
    qulonglong waitForWindow(const QString& pattern, int timeoutMs) const;
    // Polls until no viewable window's name matches the pattern; false when one stays.
    bool waitForNoWindow(const QString& pattern, int timeoutMs) const;
    // Polls until the window holds the keyboard focus.
    bool waitForFocus(qulonglong window, int timeoutMs) const;
    // Moves the pointer to a point of the window's client area, waits until it is there, and
    // presses and releases the left button.
    bool click(qulonglong window, QPoint at) const;

private:
    QProcess m_server;
    QString m_name;
};
