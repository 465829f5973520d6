// ambrio_bench FIGURE ARGS...: the in-process figures of the benchmark (see figures.h).
//   click BUTTON RUNS
//   switch BUTTON_A BUTTON_B RUNS
//   stalls SWITCHES INTERVAL_MS RUNS BUTTON...
//   geometry
#include "bench/figures.h"
#include "platform/window/window.h"

#include <QApplication>

#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: ambrio_bench click BUTTON RUNS | switch A B RUNS |"
               " stalls SWITCHES INTERVAL_MS RUNS BUTTON... | geometry\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    platform::chooseWindowSystem();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrio"));
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList args = QApplication::arguments().mid(1);
    const QString figure = args.value(0);
    if (figure == u"click" && args.size() == 3)
        bench::clickToPicture(args[1], args[2].toInt());
    else if (figure == u"switch" && args.size() == 4)
        bench::switchChannels(args[1], args[2], args[3].toInt());
    else if (figure == u"stalls" && args.size() >= 5)
        bench::switchingStalls(args.mid(4), args[1].toInt(), args[2].toInt(), args[3].toInt());
    else if (figure == u"geometry" && args.size() == 1)
        bench::printGeometry();
    else
        return usage();
    return 0;
}
