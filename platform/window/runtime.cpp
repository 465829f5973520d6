/*
 * Turns a failure into an exception, and one that reaches the top into a message and the end of
 * the process. runSkippingFailures instead drops a failed action and goes on with the next.
 */
#include "platform/window/runtime.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace platform {

RuntimeError::RuntimeError(int number, QString text)
    : m_number(number)
    , m_text(std::move(text))
    , m_what(QStringLiteral("Run-time error '%1': %2").arg(m_number).arg(m_text).toUtf8()) {}

void throwError(int number, const QString& text) {
    throw RuntimeError(number, text);
}

void reportAndEnd(const RuntimeError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(
            QMessageBox::Critical, QApplication::applicationDisplayName(),
            QStringLiteral("Run-time error '%1':\n\n%2").arg(error.number()).arg(error.text()),
            QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    endProcess(1);
}

void endProcess(int exitCode) {
    // _Exit may leave buffered output unwritten, so the open output streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void runSkippingFailures(std::span<const NamedAction> actions, const ActionProbe& probe) {
    for (const NamedAction& action : actions)
        skipOnFailure([&] {
            // Called inside the guarded action, so a probe that throws skips this action alone.
            if (probe)
                probe(action.name);
            action.run();
        });
}

std::int32_t checkedAdd(std::int32_t a, std::int32_t b) {
    // The sum of two 32-bit values fits in 64 bits: 2147483647 + 1 gives 2147483648, which is
    // above the range and throws instead of wrapping.
    const std::int64_t sum = std::int64_t(a) + b;
    if (sum < INT32_MIN || sum > INT32_MAX)
        throwError(error::overflow, QStringLiteral("Overflow"));
    return std::int32_t(sum);
}

} // namespace platform
