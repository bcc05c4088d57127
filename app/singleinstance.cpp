#include "app/singleinstance.h"

#include "platform/locations.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace singleinstance {

namespace {

// How often a waiting start looks at the lock again, and how long it keeps asking a window that
// holds the list but takes no request (one just starting makes its socket a moment after its lock).
constexpr int kPollMs = 50;
constexpr int kAnswerPatienceMs = 10000;

const QByteArray kShowRequest = "show\n";

// The longest chain of links followed, as the system's own limit (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

// The path with every link resolved, so that two ways to the same file meet at the same lock,
// and the same before and after the file and its folders are made: what doesn't exist yet is
// named under the nearest folder above it that does, resolved, and a dangling link by where it
// points.
QString canonicalPath(const QString& path, int links = 0)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    if (info.isSymLink() && links < kMaxLinks)
        return canonicalPath(info.symLinkTarget(), links + 1);
    const QString parent = info.absolutePath();
    if (info.fileName().isEmpty() || parent == info.absoluteFilePath())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(canonicalPath(parent, links) + u'/' + info.fileName());
}

QString hashOf(const QString& path)
{
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.left(8).toHex());
}

QString kindName(HolderKind kind)
{
    return kind == HolderKind::Window ? QStringLiteral("window") : QStringLiteral("run-all");
}

// Makes the folder for the lock or the socket, the user's alone; false, and why, when it can't.
bool makeOwnFolder(const QString& dir, QString& problem)
{
    if (QFileInfo(dir).isDir())
        return true;
    if (!QDir().mkpath(dir)) {
        problem = QStringLiteral("the folder %1 can't be made").arg(dir);
        return false;
    }
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

// Calls `use` with the socket file's address. A path too long for an AF_UNIX address goes through
// its folder's descriptor in /proc/self/fd, which names the same folder in a few bytes.
template <typename Use> bool withAddress(const QString& socketFile, Use&& use)
{
    QByteArray name = QFile::encodeName(socketFile);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    int folder = -1;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        const QFileInfo info(socketFile);
        folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                        O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        name = "/proc/self/fd/" + QByteArray::number(folder) + '/' +
               QFile::encodeName(info.fileName());
    }
    bool ok = name.size() < qsizetype(sizeof address.sun_path);
    if (ok) {
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        ok = use(address);
    }
    if (folder >= 0)
        ::close(folder);
    return ok;
}

} // namespace

QString Holder::describe() const
{
    const QString who = kind == HolderKind::Window ? QStringLiteral("Tavrin's window")
                                                   : QStringLiteral("tavrin --run-all");
    if (!isKnown())
        return QStringLiteral("another Tavrin");
    return program.isEmpty() ? QStringLiteral("%1 (process %2)").arg(who).arg(pid)
                             : QStringLiteral("%1 (process %2, %3)").arg(who).arg(pid).arg(program);
}

ListLock::ListLock(const QString& listFile, const QString& folder)
{
    const QString name = QStringLiteral("list-") + hashOf(canonicalPath(listFile));
    m_lockFile = QDir(folder.isEmpty() ? locations::stateFolder() : folder)
                     .filePath(name + QStringLiteral(".lock"));
    m_socketFile = QDir(folder.isEmpty() ? locations::runtimeFolder() : folder)
                       .filePath(name + QStringLiteral(".socket"));
}

ListLock::~ListLock()
{
    release();
}

ListLock::Claim ListLock::tryLock(HolderKind kind)
{
    if (m_fd >= 0)
        return Claim::Taken;
    if (!makeOwnFolder(QFileInfo(m_lockFile).absolutePath(), m_problem))
        return Claim::Unavailable;
    const int fd = ::open(QFile::encodeName(m_lockFile).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem =
            QStringLiteral("%1: %2").arg(m_lockFile, QString::fromLocal8Bit(strerror(errno)));
        return Claim::Unavailable;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::Held;
        m_problem =
            QStringLiteral("%1: %2").arg(m_lockFile, QString::fromLocal8Bit(strerror(error)));
        return Claim::Unavailable;
    }
    m_fd = fd;
    QByteArray record = "pid=" + QByteArray::number(qint64(::getpid())) +
                        "\nkind=" + kindName(kind).toLatin1() +
                        "\nprogram=" + QFile::encodeName(locations::runningProgram().file) + '\n';
    if (kind == HolderKind::Window)
        record += "socket=" + QFile::encodeName(m_socketFile) + '\n';
    // Only a message is at stake when this fails: the lock holds all the same.
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written =
            ::pwrite(m_fd, record.constData(), size_t(record.size()), 0);
    }
    return Claim::Taken;
}

Holder ListLock::holder() const
{
    Holder holder;
    const int fd =
        ::open(QFile::encodeName(m_lockFile).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return holder;
    char bytes[4096];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (n <= 0)
        return holder;
    qint64 pid = 0;
    for (const QByteArray& line : QByteArray(bytes, n).split('\n')) {
        const qsizetype at = line.indexOf('=');
        const QByteArray key = line.left(at), value = line.mid(at + 1);
        if (at <= 0)
            continue;
        if (key == "pid")
            pid = value.toLongLong();
        else if (key == "kind")
            holder.kind = value == "run-all" ? HolderKind::RunWithoutWindow : HolderKind::Window;
        else if (key == "program")
            holder.program = QFile::decodeName(value);
        else if (key == "socket")
            holder.socket = QFile::decodeName(value);
    }
    // A record left by a holder that has ended names nobody.
    if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
        holder.pid = pid;
    return holder;
}

void ListLock::release()
{
    if (m_fd < 0)
        return;
    // Nobody is named once the lock is free. The file itself stays: a lock file removed while
    // another waits to open it would let two hold the list at once.
    [[maybe_unused]] const int truncated = ::ftruncate(m_fd, 0);
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

WindowClaim claimForWindow(ListLock& lock, const std::function<void(const Holder&)>& waiting)
{
    bool told = false;
    QDeadlineTimer patience(kAnswerPatienceMs);
    for (;;) {
        if (lock.tryLock(HolderKind::Window) != ListLock::Claim::Held)
            return WindowClaim::Open;
        const Holder holder = lock.holder();
        if (holder.isKnown() && holder.kind == HolderKind::RunWithoutWindow) {
            if (!told && waiting)
                waiting(holder);
            told = true;
            // A window that follows the run gets its own time to answer.
            patience.setRemainingTime(kAnswerPatienceMs);
        } else {
            // A window, or a holder that hasn't written itself down yet. Its socket is where it
            // says, whatever runtime folder this start has.
            if (askToShow(holder.socket.isEmpty() ? lock.socketFile() : holder.socket))
                return WindowClaim::Shown;
            if (patience.hasExpired())
                return WindowClaim::Unanswered;
        }
        QThread::msleep(kPollMs);
    }
}

bool askToShow(const QString& socketFile)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool sent = withAddress(socketFile, [fd](const sockaddr_un& address) {
        const ssize_t n = ::sendto(fd, kShowRequest.constData(), size_t(kShowRequest.size()),
                                   MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // A full queue holds requests the window hasn't read yet: it is about to show itself.
        return n == kShowRequest.size() || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    });
    ::close(fd);
    return sent;
}

ShowRequests::ShowRequests(const ListLock& lock, QObject* parent)
    : QObject(parent), m_socketFile(lock.socketFile())
{
    if (!lock.isTaken())
        return;
    QString problem;
    if (!makeOwnFolder(QFileInfo(m_socketFile).absolutePath(), problem))
        return;
    const QByteArray path = QFile::encodeName(m_socketFile);
    // A socket left by a holder that crashed; the lock says it is ours to replace.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const bool bound = withAddress(m_socketFile, [fd](const sockaddr_un& address) {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    });
    if (!bound) {
        ::close(fd);
        return;
    }
    ::chmod(path.constData(), 0600);
    m_fd = fd;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShowRequests::readRequests);
}

ShowRequests::~ShowRequests()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_socketFile).constData());
}

void ShowRequests::readRequests()
{
    bool show = false;
    char bytes[64];
    ssize_t n;
    while ((n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT)) >= 0 || errno == EINTR) {
        if (n >= 0 && QByteArray::fromRawData(bytes, n) == kShowRequest)
            show = true;
    }
    // Requests that came together are answered once.
    if (show)
        emit showRequested();
}

} // namespace singleinstance
