// Preloaded into a test: libVLC's stop blocks while the file AMBRIO_STUCK_STOP names
// exists, as a stop stuck in a stream that never lets go does, and then goes on to the
// real stop. libVLC itself opens nothing that could hang it so on cue.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

struct libvlc_media_player_t;

extern "C" void libvlc_media_player_stop(libvlc_media_player_t* player) {
    using Stop = void (*)(libvlc_media_player_t*);
    static const auto realStop =
        reinterpret_cast<Stop>(dlsym(RTLD_NEXT, "libvlc_media_player_stop"));
    if (const char* trigger = std::getenv("AMBRIO_STUCK_STOP"))
        while (access(trigger, F_OK) == 0)
            usleep(20 * 1000);
    realStop(player);
}
