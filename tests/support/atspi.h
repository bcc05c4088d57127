#pragma once

// A screen reader's view of a program over AT-SPI, for tests that start the real program: an
// accessibility bus of the test's own (at-spi-bus-launcher on a private session bus, no system
// service) and a small client that asks the accessible objects on it what a screen reader asks.

#include "tests/support/notificationserver.h"

#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// One accessible object: the bus connection that serves it and its object path.
struct AtSpiObject {
    QString service;
    QString path;

    bool isNull() const;
    bool operator==(const AtSpiObject&) const = default;
};

// A private session bus with at-spi-bus-launcher on it, which starts the accessibility bus (and,
// when a program registers, the registry daemon on it).
class AtSpiBus {
public:
    AtSpiBus() = default;
    ~AtSpiBus();
    AtSpiBus(const AtSpiBus&) = delete;
    AtSpiBus& operator=(const AtSpiBus&) = delete;

    // Starts the buses; the empty text when the accessibility bus is there, else why it is not.
    QString start();
    // What a program needs to be seen on it: the session bus and accessibility always on.
    void exportTo(QProcessEnvironment& env) const;
    // A connection of the test's to the accessibility bus.
    QDBusConnection connection() const;
    // A new connection of the test's to the session bus that the program is given.
    QDBusConnection sessionConnection() { return m_session.connect(); }

private:
    PrivateBus m_session;
    // The launcher's runtime folder, where its bus's socket goes.
    QTemporaryDir m_runtime;
    QProcess m_launcher;
    QString m_address;
    QString m_connectionName;
};

// Asks accessible objects over the accessibility bus. Calls that get no answer give empty values
// and leave the D-Bus error in lastError.
class AtSpiClient {
public:
    explicit AtSpiClient(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // The root of the program with that process id once it has registered with the registry;
    // null when it does not within the time.
    AtSpiObject application(qint64 pid, int timeoutMs);

    QString name(const AtSpiObject& o);
    QString description(const AtSpiObject& o);
    // As a screen reader announces it: "frame", "dialog", "push button", "filler"...
    QString roleName(const AtSpiObject& o);
    // The names of the states set: "focusable", "focused", "enabled", "showing"...
    QStringList states(const AtSpiObject& o);
    QList<AtSpiObject> children(const AtSpiObject& o);

    struct Relation {
        // "labelled-by", "controller-for"...
        QString type;
        QList<AtSpiObject> targets;
    };
    QList<Relation> relations(const AtSpiObject& o);

    // The actions' names, in their order.
    QStringList actions(const AtSpiObject& o);
    // Calls the named action and waits at most timeoutMs for its answer: true when it answered
    // that the action was done; on no answer, or an error, lastError says which.
    bool doAction(const AtSpiObject& o, const QString& action, int timeoutMs);

    // Every object under the root (the root too) that the test accepts, depth first.
    QList<AtSpiObject> findAll(const AtSpiObject& root,
                               const std::function<bool(const AtSpiObject&)>& accept);
    // The first object under the root with this role and name; null when there is none.
    AtSpiObject find(const AtSpiObject& root, const QString& roleName, const QString& name);
    // Polls find() until the object is there; null when it does not come within the time.
    AtSpiObject waitFor(const AtSpiObject& root, const QString& roleName, const QString& name,
                        int timeoutMs);

    QString lastError;

private:
    QVariant property(const AtSpiObject& o, const QString& interface, const QString& property);
    QList<QVariant> call(const AtSpiObject& o, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments = {}, int timeoutMs = 10000);

    QDBusConnection m_bus;
};

// A test's QCOMPARE prints the object.
inline char* toString(const AtSpiObject& o)
{
    return qstrdup(qPrintable(o.service + o.path));
}
