#include "platform/soundplayer.h"

#include <QFile>
#include <canberra.h>
#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <optional>
#include <type_traits>

namespace soundplayer {

namespace {

using namespace std::chrono_literals;

quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// libcanberra, loaded at the first sound: linked to the program, it and the libraries it brings
// would load at every start, before the window shows. Null when it can't be loaded.
struct Canberra {
    decltype(&ca_context_create) context_create;
    decltype(&ca_context_play_full) context_play_full;
    decltype(&ca_context_cancel) context_cancel;
    decltype(&ca_proplist_create) proplist_create;
    decltype(&ca_proplist_destroy) proplist_destroy;
    decltype(&ca_proplist_sets) proplist_sets;
};

const Canberra* canberra()
{
    static const std::optional<Canberra> loaded = []() -> std::optional<Canberra> {
        // Kept loaded to the end: its threads may outlive any one sound.
        void* lib = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return std::nullopt;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        Canberra c{};
        if (!get(c.context_create, "ca_context_create") ||
            !get(c.context_play_full, "ca_context_play_full") ||
            !get(c.context_cancel, "ca_context_cancel") ||
            !get(c.proplist_create, "ca_proplist_create") ||
            !get(c.proplist_destroy, "ca_proplist_destroy") ||
            !get(c.proplist_sets, "ca_proplist_sets"))
            return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

// The one sound context of the program, made at the first sound and never destroyed: destroying
// a context unloads its output driver, whose player thread may still be running inside it after
// it reported the end of its sound. The end of each sound comes here from that thread.
struct Player {
    Player(const Canberra& ca, ca_context* context) : ca(ca), context(context) {}

    const Canberra& ca;
    ca_context* const context;
    std::mutex mutex;
    std::condition_variable done;
    // The latest sound, and whether it is over; a report on an earlier sound is not its end.
    uint32_t current = 0;
    bool finished = true;
    int error = CA_SUCCESS;
};

Player* player()
{
    static Player* const made = []() -> Player* {
        const Canberra* ca = canberra();
        ca_context* context = nullptr;
        if (!ca || ca->context_create(&context) != CA_SUCCESS)
            return nullptr;
        return new Player{*ca, context};
    }();
    return made;
}

void onFinished(ca_context*, uint32_t id, int error, void* userdata)
{
    auto* p = static_cast<Player*>(userdata);
    std::lock_guard lock(p->mutex);
    if (id != p->current)
        return;
    p->finished = true;
    p->error = error;
    p->done.notify_all();
}

// Starts the sound described by the properties and waits for its end, at most maxWait.
bool play(Player& p, ca_proplist* props, std::chrono::milliseconds maxWait)
{
    uint32_t id = 0;
    std::optional<uint32_t> unfinished;
    {
        std::lock_guard lock(p.mutex);
        if (!p.finished)
            unfinished = p.current;
        id = ++p.current;
        p.finished = false;
        p.error = CA_SUCCESS;
    }
    // A sound that outlasted its wait is cut short rather than played under the next one.
    if (unfinished)
        p.ca.context_cancel(p.context, *unfinished);
    if (p.ca.context_play_full(p.context, id, props, onFinished, &p) != CA_SUCCESS) {
        std::lock_guard lock(p.mutex);
        p.finished = true;
        return false;
    }
    std::unique_lock lock(p.mutex);
    if (!p.done.wait_for(lock, maxWait, [&] { return p.finished; }))
        return true; // still playing: it goes on until it ends or the next sound cuts it
    return p.error == CA_SUCCESS;
}

} // namespace

std::optional<std::chrono::milliseconds> wavDuration(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const quint32 size = le32(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size + (size & 1));
            if (fmt.size() < 12)
                return std::nullopt;
            byteRate = le32(fmt.constData() + 8);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return std::nullopt;
            const qint64 available = file.size() - file.pos();
            const qint64 bytes = std::min<qint64>(size, available);
            return std::chrono::milliseconds(bytes * 1000 / byteRate);
        } else if (!file.seek(file.pos() + size + (size & 1))) {
            return std::nullopt;
        }
    }
}

bool playFile(const QString& path)
{
    const auto length = wavDuration(path);
    Player* p = length ? player() : nullptr;
    ca_proplist* props = nullptr;
    if (!p || p->ca.proplist_create(&props) != CA_SUCCESS)
        return false;
    const QByteArray name = QFile::encodeName(path);
    p->ca.proplist_sets(props, CA_PROP_MEDIA_FILENAME, name.constData());
    p->ca.proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    const bool played = play(*p, props, *length + 1s);
    p->ca.proplist_destroy(props);
    return played;
}

bool playThemeSound(const char* eventId)
{
    Player* p = player();
    ca_proplist* props = nullptr;
    if (!p || p->ca.proplist_create(&props) != CA_SUCCESS)
        return false;
    p->ca.proplist_sets(props, CA_PROP_EVENT_ID, eventId);
    const bool played = play(*p, props, 3s);
    p->ca.proplist_destroy(props);
    return played;
}

} // namespace soundplayer
