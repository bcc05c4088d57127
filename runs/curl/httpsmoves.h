#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

// The http origins that moved for good (301 or 308) to the same place on https: later addresses
// of such an origin are fetched over https straight away, for the rest of the session.
class HttpsMoves {
public:
    // A redirect from the address `from` to `location` was answered with a permanent move.
    void noteMove(QByteArrayView from, QByteArrayView location);
    // The address to fetch for this one: on https where its origin moved there, else itself.
    QByteArray upgraded(const QByteArray& address) const;

private:
    // "host:port" of each http origin that moved, with the authority it moved to.
    QHash<QByteArray, QByteArray> m_moved;
};
