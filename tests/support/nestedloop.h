// Reaching into modal loops: a menu's exec() and a message box's exec() run their own
// event loops, so a test acts from inside them with a polling timer.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>
#include <QTimer>

#include <functional>

// Runs `act` once `ready` holds, from inside whatever event loop runs then. After `timeoutMs`
// it gives up and closes the open popup and modal window, so that the test fails instead of
// hanging in the loop. It stops early when `scope`, if given, goes.
inline void whenReady(std::function<bool()> ready, std::function<void()> act, int timeoutMs = 15000,
                      QObject* scope = nullptr) {
    auto* timer = new QTimer(scope);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            act();
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("whenReady: gave up waiting");
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer->start(10);
}

inline QMessageBox* visibleMessageBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}
