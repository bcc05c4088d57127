#include "platform/soundplayer.h"

#include <QFile>
#include <canberra.h>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <memory>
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

// Shared between the caller and the sound service's thread, which reports the end of playback.
struct Playback {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int error = CA_SUCCESS;
};

// libcanberra, loaded at the first sound: linked to the program, it and the libraries it brings
// would load at every start, before the window shows. Null when it can't be loaded.
struct Canberra {
    decltype(&ca_context_create) context_create;
    decltype(&ca_context_destroy) context_destroy;
    decltype(&ca_context_play_full) context_play_full;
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
            !get(c.context_destroy, "ca_context_destroy") ||
            !get(c.context_play_full, "ca_context_play_full") ||
            !get(c.proplist_create, "ca_proplist_create") ||
            !get(c.proplist_destroy, "ca_proplist_destroy") ||
            !get(c.proplist_sets, "ca_proplist_sets"))
            return std::nullopt;
        return c;
    }();
    return loaded ? &*loaded : nullptr;
}

void onFinished(ca_context*, uint32_t, int error, void* userdata)
{
    auto* p = static_cast<Playback*>(userdata);
    std::lock_guard lock(p->mutex);
    p->finished = true;
    p->error = error;
    p->done.notify_all();
}

// Starts the sound described by the properties and waits for its end, at most maxWait.
bool play(const Canberra& ca, ca_proplist* props, std::chrono::milliseconds maxWait)
{
    ca_context* context = nullptr;
    if (ca.context_create(&context) != CA_SUCCESS)
        return false;
    auto playback = std::make_unique<Playback>();
    constexpr uint32_t kId = 1;
    const bool started =
        ca.context_play_full(context, kId, props, onFinished, playback.get()) == CA_SUCCESS;
    bool played = started;
    if (started) {
        std::unique_lock lock(playback->mutex);
        if (playback->done.wait_for(lock, maxWait, [&] { return playback->finished; }))
            played = playback->error == CA_SUCCESS;
    }
    // Destroying the context cancels a sound still playing. Should a driver report the end of a
    // started sound later still, the small record it writes to is left to it.
    ca.context_destroy(context);
    std::unique_lock lock(playback->mutex);
    if (started && !playback->finished) {
        lock.unlock();
        playback.release();
    }
    return played;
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
    const Canberra* ca = length ? canberra() : nullptr;
    ca_proplist* props = nullptr;
    if (!ca || ca->proplist_create(&props) != CA_SUCCESS)
        return false;
    const QByteArray name = QFile::encodeName(path);
    ca->proplist_sets(props, CA_PROP_MEDIA_FILENAME, name.constData());
    ca->proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
    const bool played = play(*ca, props, *length + 1s);
    ca->proplist_destroy(props);
    return played;
}

bool playThemeSound(const char* eventId)
{
    const Canberra* ca = canberra();
    ca_proplist* props = nullptr;
    if (!ca || ca->proplist_create(&props) != CA_SUCCESS)
        return false;
    ca->proplist_sets(props, CA_PROP_EVENT_ID, eventId);
    const bool played = play(*ca, props, 3s);
    ca->proplist_destroy(props);
    return played;
}

} // namespace soundplayer
