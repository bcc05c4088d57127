/*
 * Remembers which http origins were permanently moved to the same address on https, and rewrites
 * later http addresses of those origins to https. Origin splits an absolute address into its
 * scheme, its authority and the rest. noteMove keeps a move only when it goes from http to https
 * on the same host with an unchanged rest, keyed by the old "host:port". upgraded looks that key
 * up and rebuilds the address from the stored authority.
 */
#include "runs/curl/httpsmoves.h"

#include <optional>

namespace {

// An absolute address cut into its scheme, its authority and the rest (path, query, fragment).
struct Origin {
    QByteArray scheme;
    QByteArray authority;
    QByteArray rest;

    static std::optional<Origin> of(QByteArrayView address)
    {
        const qsizetype colon = address.indexOf("://");
        // A colon at 0 means an empty scheme ("://x"); -1 means no "://" at all: neither is an
        // absolute address.
        if (colon <= 0)
            return std::nullopt;
        Origin o;
        o.scheme = address.first(colon).toByteArray().toLower();
        const QByteArrayView after = address.sliced(colon + 3);
        qsizetype end = 0;
        while (end < after.size() && after[end] != '/' && after[end] != '?' && after[end] != '#')
            ++end;
        o.authority = after.first(end).toByteArray();
        o.rest = after.sliced(end).toByteArray();
        if (o.authority.isEmpty())
            return std::nullopt;
        return o;
    }
    // The host in lower case with the port, the scheme's own when none is given.
    QByteArray hostAndPort() const
    {
        QByteArray hostPort = authority.mid(authority.lastIndexOf('@') + 1);
        QByteArray host = hostPort;
        QByteArray port;
        const qsizetype bracket = hostPort.lastIndexOf(']');
        const qsizetype colon = hostPort.lastIndexOf(':');
        // A port is taken only after a colon that follows the last "]", so IPv6 colons stay in the
        // host: "[::1]:8080" gives "[::1]" and "8080", while "[::1]" gives no port and takes the
        // default.
        if (colon > bracket) {
            host = hostPort.left(colon);
            port = hostPort.mid(colon + 1);
        }
        if (port.isEmpty())
            port = scheme == "https" ? "443" : "80";
        return host.toLower() + ':' + port;
    }
    QByteArray host() const
    {
        const QByteArray hostPort = hostAndPort();
        return hostPort.left(hostPort.lastIndexOf(':'));
    }
};

} // namespace

void HttpsMoves::noteMove(QByteArrayView from, QByteArrayView location)
{
    const auto was = Origin::of(from);
    const auto now = Origin::of(location);
    if (!was || !now || was->scheme != "http" || now->scheme != "https" ||
        was->host() != now->host() || was->rest != now->rest)
        return;
    m_moved.insert(was->hostAndPort(), now->authority);
}

QByteArray HttpsMoves::upgraded(const QByteArray& address) const
{
    const auto origin = Origin::of(address);
    if (!origin || origin->scheme != "http")
        return address;
    const auto to = m_moved.constFind(origin->hostAndPort());
    if (to == m_moved.constEnd())
        return address;
    return "https://" + *to + origin->rest;
}
