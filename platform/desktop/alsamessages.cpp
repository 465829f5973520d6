#include "platform/desktop/alsamessages.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform {
namespace {

// ALSA's own declarations (alsa/error.h), looked up at run time: the library is no
// dependency of the program's, only of libVLC's ALSA output.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                              const char* format, ...);
using SetErrorHandler = int (*)(ErrorHandler handler);
using ErrorText = const char* (*)(int error);

std::atomic<void (*)(const QByteArray&)> messageHandler{nullptr};
std::atomic<ErrorText> errorText{nullptr};

// Worded as ALSA's own handler words it.
void onAlsaError(const char* file, int line, const char* function, int error, const char* format,
                 ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    char message[1536];
    std::snprintf(message, sizeof message, "ALSA lib %s:%i:(%s) %s%s%s", file, line, function, text,
                  error != 0 ? ": " : "", error != 0 ? errorText.load()(error) : "");
    messageHandler.load()(QByteArray(message));
}

} // namespace

bool routeAlsaMessages(void (*handler)(const QByteArray& message)) {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    const auto setHandler =
        reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    const auto text = reinterpret_cast<ErrorText>(dlsym(library, "snd_strerror"));
    if (!setHandler || !text)
        return false;
    errorText = text;
    messageHandler = handler;
    return setHandler(&onAlsaError) == 0;
}

} // namespace platform
