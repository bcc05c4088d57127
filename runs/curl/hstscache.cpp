#include "runs/curl/hstscache.h"

#include "runs/keptfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libcurl's own word for a request that never runs out; kept as the latest date it can write.
constexpr QByteArrayView kUnlimited = "unlimited";
constexpr QByteArrayView kLatest = "99991231 23:59:59";
// A host name is at most 253 characters; libcurl takes no longer one from memory.
constexpr qsizetype kMaxHostLength = 253;

QByteArray nowText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd HH:mm:ss")).toLatin1();
}

bool isDate(QByteArrayView date)
{
    if (date.size() != 17 || date[8] != ' ' || date[11] != ':' || date[14] != ':')
        return false;
    for (qsizetype i = 0; i < date.size(); ++i) {
        if (i != 8 && i != 11 && i != 14 && (date[i] < '0' || date[i] > '9'))
            return false;
    }
    return true;
}

bool isHostName(QByteArrayView host)
{
    if (host.isEmpty() || host.size() > kMaxHostLength)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
}

// One line of the file as an entry; nothing for a comment, a blank line or anything else.
std::optional<HstsCache::Entry> entryOf(QByteArrayView line)
{
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#'))
        return std::nullopt;
    const qsizetype space = line.indexOf(' ');
    if (space <= 0)
        return std::nullopt;
    QByteArrayView date = line.sliced(space + 1).trimmed();
    if (date.size() < 2 || !date.startsWith('"') || !date.endsWith('"'))
        return std::nullopt;
    date = date.sliced(1, date.size() - 2);
    HstsCache::Entry entry;
    QByteArrayView host = line.first(space);
    if (host.startsWith('.')) {
        entry.includeSubDomains = true;
        host = host.sliced(1);
    }
    if (host.endsWith('.'))
        host.chop(1);
    entry.host = host.toByteArray().toLower();
    if (!isHostName(entry.host))
        return std::nullopt;
    if (date == kUnlimited)
        date = kLatest;
    if (!isDate(date))
        return std::nullopt;
    entry.expire = date.toByteArray();
    return entry;
}

// What libcurl hands back when asked for its list.
struct Collected {
    QList<HstsCache::Entry> entries;
    size_t total = 0;
};

} // namespace

HstsCache::HstsCache(QString path) : m_path(std::move(path))
{}

void HstsCache::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_onDisk = keptfile::readRegularFile(m_path, kMaxFileSize, m_fileReads);
    if (m_onDisk)
        m_entries = parse(*m_onDisk, nowText());
    m_hostsOnDisk = hostsOf(m_entries);
}

bool HstsCache::attach(CURL* easy)
{
    return curl_easy_setopt(easy, CURLOPT_HSTSREADFUNCTION, &HstsCache::feed) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_HSTSREADDATA, this) == CURLE_OK;
}

CURLSTScode HstsCache::feed(CURL*, curl_hstsentry* entry, void* self)
{
    auto* cache = static_cast<HstsCache*>(self);
    while (cache->m_fed < cache->m_entries.size()) {
        const Entry& next = cache->m_entries[cache->m_fed++];
        if (size_t(next.host.size()) > entry->namelen ||
            size_t(next.expire.size()) >= sizeof entry->expire)
            continue;
        std::memcpy(entry->name, next.host.constData(), size_t(next.host.size()));
        entry->name[next.host.size()] = '\0';
        entry->includeSubDomains = next.includeSubDomains;
        std::memcpy(entry->expire, next.expire.constData(), size_t(next.expire.size()) + 1);
        return CURLSTS_OK;
    }
    return CURLSTS_DONE;
}

CURLSTScode HstsCache::collect(CURL*, curl_hstsentry* entry, curl_index* index, void* list)
{
    auto* collected = static_cast<Collected*>(list);
    collected->total = index->total;
    Entry e;
    e.host = QByteArray(entry->name, qsizetype(entry->namelen)).toLower();
    e.includeSubDomains = entry->includeSubDomains;
    e.expire = QByteArray(entry->expire);
    collected->entries.append(std::move(e));
    return CURLSTS_OK;
}

void HstsCache::takeFrom(CURLSH* share)
{
    // Before a transfer has taken the entries libcurl has learnt nothing, and lacks them.
    if (m_fed < m_entries.size())
        return;
    // libcurl hands its list out only as a handle lets go of it: a handle made for that alone.
    CURL* easy = curl_easy_init();
    if (!easy)
        return;
    Collected collected;
    if (curl_easy_setopt(easy, CURLOPT_SHARE, share) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_HSTSWRITEFUNCTION, &HstsCache::collect) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_HSTSWRITEDATA, &collected) != CURLE_OK) {
        curl_easy_cleanup(easy);
        return;
    }
    curl_easy_cleanup(easy);
    // A host whose date libcurl can't write ends the list there: the rest stays as it was.
    const bool complete = size_t(collected.entries.size()) == collected.total;
    m_entries = merged(m_entries, collected.entries, complete);
    // libcurl holds them all.
    m_fed = m_entries.size();
}

bool HstsCache::save(Write when)
{
    // libcurl holds more when the session met many hosts; the file keeps the latest.
    const QList<Entry> kept = m_entries.mid(std::max<qsizetype>(0, m_entries.size() - kMaxHosts));
    const QByteArray bytes = serialize(kept);
    // Nothing learnt and nothing to keep: no file is made.
    if (m_onDisk ? bytes == *m_onDisk : kept.isEmpty())
        return true;
    QSet<QByteArray> hosts = hostsOf(kept);
    if (when == Write::IfHostsChanged && m_onDisk && hosts == m_hostsOnDisk)
        return true;
    if (!keptfile::replaceFile(m_path, bytes))
        return false;
    m_onDisk = bytes;
    m_hostsOnDisk = std::move(hosts);
    return true;
}

QList<HstsCache::Entry> HstsCache::parse(QByteArrayView bytes, QByteArrayView now)
{
    std::vector<Entry> all;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (std::optional<Entry> entry = entryOf(bytes.sliced(start, end - start));
            entry && QByteArrayView(entry->expire) > now)
            all.push_back(*std::move(entry));
        start = end + 1;
    }
    // From the end: the latest place of each host, until there are enough.
    QList<Entry> kept;
    QSet<QByteArray> seen;
    for (auto e = all.rbegin(); e != all.rend() && kept.size() < kMaxHosts; ++e) {
        if (!seen.contains(e->host)) {
            seen.insert(e->host);
            kept.append(std::move(*e));
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

QByteArray HstsCache::serialize(const QList<Entry>& entries)
{
    QByteArray bytes = "# The sites that asked Tavrin to fetch them over https only (HSTS), the "
                       "least recent first.\n";
    for (const Entry& e : entries)
        bytes += (e.includeSubDomains ? "." : "") + e.host + " \"" + e.expire + "\"\n";
    return bytes;
}

QList<HstsCache::Entry> HstsCache::merged(const QList<Entry>& before, const QList<Entry>& now,
                                          bool complete)
{
    QHash<QByteArray, qsizetype> places;
    for (qsizetype i = 0; i < before.size(); ++i)
        places.insert(before[i].host, i);
    // Hosts as they were keep their places; those that came or sent their header again go last,
    // in libcurl's order.
    std::vector<bool> asBefore(size_t(before.size()), false);
    QSet<QByteArray> taken;
    QList<Entry> renewed;
    for (const Entry& e : now) {
        if (taken.contains(e.host))
            continue;
        taken.insert(e.host);
        const auto place = places.constFind(e.host);
        if (place != places.constEnd() && before[*place] == e)
            asBefore[size_t(*place)] = true;
        else
            renewed.append(e);
    }
    QList<Entry> result;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (asBefore[size_t(i)] || (!complete && !taken.contains(before[i].host)))
            result.append(before[i]);
    }
    return result + renewed;
}

QSet<QByteArray> HstsCache::hostsOf(const QList<Entry>& entries)
{
    QSet<QByteArray> hosts;
    for (const Entry& e : entries)
        hosts.insert((e.includeSubDomains ? "." : "") + e.host);
    return hosts;
}
