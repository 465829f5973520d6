// The main window as the program shows it, for the tests: built on a silent engine, its
// start-up sequence run, centred and exposed. The site links start a stand-in for the
// desktop's opener that does nothing, so that no test opens a browser.
#pragma once

#include "app/window/kovi.h"

#include <QTemporaryDir>

#include <memory>

class ShownKovi {
public:
    ShownKovi();
    Kovi& operator*() { return *m_kovi; }
    Kovi* operator->() { return m_kovi.get(); }

    // Puts the player's uiMode and checks that the player is shown or hidden by it.
    void setUiMode(const QString& mode);

    // The control of that name, nullptr when there is none.
    template <class W = QWidget> W* control(const char* name) const {
        return m_kovi->findChild<W*>(QString::fromLatin1(name));
    }

private:
    QTemporaryDir m_bin;
    std::unique_ptr<Kovi> m_kovi;
};
