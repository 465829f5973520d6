// The program's error model. An operation that fails throws a RuntimeError. A handler
// without handling of its own lets it reach the top (runHandler), which shows the
// standard run-time error message and ends the process. The start-up sequence swallows
// an action's failure without trace (skipOnFailure).
#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

// Error numbers of the run-time error message.
namespace error {
inline constexpr int invalidArgument = 5;
inline constexpr int overflow = 6;
inline constexpr int fileNotFound = 53;
inline constexpr int componentUnavailable = 429;
} // namespace error

class RuntimeError : public std::exception {
public:
    RuntimeError(int number, QString text);
    int number() const { return m_number; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_text;
    QByteArray m_what;
};

[[noreturn]] void throwError(int number, const QString& text);

// Shows the run-time error message (modal, with the error's number and text), then
// ends the process.
[[noreturn]] void reportAndEnd(const RuntimeError& error);

// Ends the process at once: no close, unload or exit handler runs.
[[noreturn]] void endProcess(int exitCode = 0);

// Runs a handler that has no error handling of its own.
template <class F> void runHandler(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const RuntimeError& e) {
        reportAndEnd(e);
    } catch (const std::exception& e) {
        reportAndEnd(RuntimeError(error::invalidArgument, QString::fromUtf8(e.what())));
    }
}

// A handler as a slot for connecting to a signal: handlerSlot([this] { ... }).
template <class F> auto handlerSlot(F body) {
    return [body = std::move(body)](auto&&...) { runHandler(body); };
}

// Runs one action in skip-on-failure mode: a failure abandons the action and leaves no trace.
template <class F> void skipOnFailure(F&& action) noexcept {
    try {
        std::forward<F>(action)();
    } catch (const std::exception&) {
    }
}

// A sequence in skip-on-failure mode: each action runs alone, and an action that fails never
// stops a later one. The probe, when given, runs inside each action before it (tests make a
// chosen action fail through it).
struct NamedAction {
    std::string_view name;
    std::function<void()> run;
};
using ActionProbe = std::function<void(std::string_view actionName)>;
void runSkippingFailures(std::span<const NamedAction> actions, const ActionProbe& probe = {});

// 32-bit signed addition with the overflow check of the run-time.
std::int32_t checkedAdd(std::int32_t a, std::int32_t b);

} // namespace platform
