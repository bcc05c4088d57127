#pragma once

#include <QObject>

class QSocketNotifier;

// While it lives, SIGTERM, SIGINT and SIGHUP ask the program to end politely instead of ending it
// at once: received() is emitted from the event loop, within whatever pumps events next. A signal
// that was ignored when the program started (nohup, a background job of a shell) stays ignored.
// One at a time.
class EndSignals : public QObject {
    Q_OBJECT

public:
    EndSignals();
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The first signal that asked for the end, also when the events haven't told it yet; 0 when
    // none did.
    int signal();

    // Ends the program as the signal would have: its default action, raised again, so that a
    // shell or a service manager sees it. Returns only when the signal doesn't end the program.
    static void raiseAgain(int signal);

signals:
    void received(int signal);

private:
    // Reads what the handler wrote; true when a signal came.
    bool drain();

    QSocketNotifier* m_notifier = nullptr;
    int m_signal = 0;
};
