#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

// One Tavrin at a time works on a search list, so that no save overwrites another's unseen.
// Whoever works on a list (its window, or a run of every search without a window) holds the
// list's lock: a file in the state folder named after a hash of the list's canonical path, the
// same before and after the list and its folders are made. Never beside the list (a folder that
// refuses new files couldn't hold it), and never in the runtime folder, which a start without
// XDG_RUNTIME_DIR (cron, su) doesn't find. The lock is an flock(2) on that file, so it goes with
// its holder however that ends, a crash or a kill included. The holder writes into the file who
// it is. A window also listens on a datagram socket in the runtime folder (the state folder
// without one) and writes its path into the lock file, where a later start, whatever its
// environment, finds where to ask it to show itself.
namespace singleinstance {

enum class HolderKind { Window, RunWithoutWindow };

// Who holds a list's lock, as the holder wrote it down.
struct Holder {
    // 0 when nobody could be named: the lock is free again, or its holder hasn't written itself
    // down yet.
    qint64 pid = 0;
    HolderKind kind = HolderKind::Window;
    // The holder's program file.
    QString program;
    // Where a window holder listens for requests to show itself.
    QString socket;

    bool isKnown() const { return pid > 0; }
    // For a message: "Tavrin's window (process 1234, /usr/bin/tavrin)", or
    // "tavrin --run-all (process 1234, /usr/bin/tavrin)" for a run without a window.
    QString describe() const;
};

class ListLock {
public:
    enum class Claim {
        // This process holds the list now.
        Taken,
        // Another holds it; holder() says who.
        Held,
        // No lock can be made (the state folder can't be made or written, the file system has
        // no locks); problem() says why. Nobody is kept out.
        Unavailable,
    };

    // The lock of the list file's canonical path (the file and its folders needn't exist yet),
    // in `folder`, by default locations::stateFolder(); its window's socket in `folder` too, by
    // default locations::runtimeFolder().
    explicit ListLock(const QString& listFile, const QString& folder = {});
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    // Takes the lock without waiting and writes down this process as its holder of that kind.
    // Taken again when this object holds it already.
    Claim tryLock(HolderKind kind);
    bool isTaken() const { return m_fd >= 0; }
    // Who holds the lock, when this object doesn't: read from the lock file, so a holder
    // that has ended (or not yet written itself down) is unknown.
    Holder holder() const;
    // Lets the list go; also when this object is destroyed.
    void release();

    QString lockFile() const { return m_lockFile; }
    // Where this process listens when it holds the list as a window.
    QString socketFile() const { return m_socketFile; }
    QString problem() const { return m_problem; }

private:
    QString m_lockFile;
    QString m_socketFile;
    QString m_problem;
    int m_fd = -1;
};

// What a window start does about a list.
enum class WindowClaim {
    // Open the window: the lock is taken, or none can be made.
    Open,
    // The window that holds the list was asked to show itself; this start ends.
    Shown,
    // A window holds the list and doesn't take the request (none could be sent for a while).
    Unanswered,
};

// A window start: takes the list's lock as a window. When a window holds the list, asks it to
// show itself. When a run without a window holds it, waits for that run to end (calling
// `waiting` once, with the holder, when the wait begins) and takes the lock then; a window that
// takes the list first meanwhile is asked to show itself instead.
WindowClaim claimForWindow(ListLock& lock, const std::function<void(const Holder&)>& waiting = {});

// Sends "show yourself" to the window listening on the socket; false when none takes it.
bool askToShow(const QString& socketFile);

// While the window holds the list: listens on the lock's socket for the requests of later
// starts. Made before the window, so that a request in the meantime waits in the socket.
class ShowRequests : public QObject {
    Q_OBJECT

public:
    explicit ShowRequests(const ListLock& lock, QObject* parent = nullptr);
    ~ShowRequests() override;

    bool isListening() const { return m_fd >= 0; }

signals:
    void showRequested();

private:
    void readRequests();

    QString m_socketFile;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace singleinstance
