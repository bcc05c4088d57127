#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <curl/curl.h>
#include <optional>

// The sites that asked to be fetched over https only (HSTS), kept in a file from one session to
// the next. The file is read once a session, and only when it is a regular file of a sane size:
// never a pipe or a device, which would hold the first fetch. libcurl takes the entries from
// memory at the first transfer (its transfers share one HSTS list), and what it has learnt is
// taken back from it and written out, whole or not at all, when asked. At most the kMaxHosts
// hosts that sent their header most recently are kept, so no page can grow the file for good.
//
// The file has libcurl's own format, one host a line, oldest first:
//     example.com "20291231 23:59:59"
//     .example.net "20291231 23:59:59"      (a leading dot: its subdomains too)
class HstsCache {
public:
    struct Entry {
        // In lower case, without the dot.
        QByteArray host;
        bool includeSubDomains = false;
        // When the site's request runs out, "YYYYMMDD HH:MM:SS" in UTC.
        QByteArray expire;
        bool operator==(const Entry& other) const = default;
    };

    static constexpr qsizetype kMaxHosts = 1000;
    // A bigger file is not read.
    static constexpr qint64 kMaxFileSize = qint64(8) << 20;

    explicit HstsCache(QString path);

    // Reads the file, once: the later calls do nothing.
    void load();
    // Lets the handle's transfers take the entries; the first transfer of the session takes them
    // all, the later ones find libcurl's list filled already. False when libcurl refused.
    bool attach(CURL* easy);
    // Takes the list that libcurl holds in the share now: the hosts that sent their header since
    // the last time become the most recent ones, the hosts libcurl dropped (expired, or a
    // max-age of 0) go.
    void takeFrom(CURLSH* share);

    enum class Write {
        // Only when a host came, went or changed its subdomains: not for a later expiry alone.
        IfHostsChanged,
        IfAnythingChanged,
    };
    // Writes the entries over the file, atomically, when they differ from what it holds. False
    // when the write failed.
    bool save(Write when = Write::IfAnythingChanged);

    // Every host libcurl holds, the least recent first.
    const QList<Entry>& entries() const { return m_entries; }
    // How many times the file was opened for reading.
    int fileReads() const { return m_fileReads; }

    // The entries of a file's bytes that still hold at `now` ("YYYYMMDD HH:MM:SS", UTC): a host
    // that comes twice counts once, in its later place, and only the last kMaxHosts are kept.
    // Lines that aren't entries are left out.
    static QList<Entry> parse(QByteArrayView bytes, QByteArrayView now);
    static QByteArray serialize(const QList<Entry>& entries);
    // The entries after libcurl's list `now` was taken, the least recent first; `complete` when
    // it held every host. The file keeps only the last kMaxHosts of them.
    static QList<Entry> merged(const QList<Entry>& before, const QList<Entry>& now, bool complete);

private:
    static CURLSTScode feed(CURL* easy, curl_hstsentry* entry, void* self);
    static CURLSTScode collect(CURL* easy, curl_hstsentry* entry, curl_index* index, void* list);
    static QSet<QByteArray> hostsOf(const QList<Entry>& entries);

    QString m_path;
    bool m_loaded = false;
    int m_fileReads = 0;
    QList<Entry> m_entries;
    // The next entry to hand to libcurl; all of them have gone once it reaches the end.
    qsizetype m_fed = 0;
    bool m_feedDone = false;
    // The file's bytes as last read or written; none when there was no file that could be read.
    std::optional<QByteArray> m_onDisk;
    QSet<QByteArray> m_hostsOnDisk;
};
