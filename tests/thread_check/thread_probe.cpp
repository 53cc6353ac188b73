// A small program with one cross-thread hand-off, run under the thread
// checker by thread_check_test. Modes:
//   planted   a worker writes an int and raises a relaxed flag; a timer slot
//             on the window thread polls the flag and reads the int. Nothing
//             orders the two: the checker must report it.
//   posted    the worker writes the int and hands over through ui::post; the
//             window's message handler reads it. Ordered by the queue.
//   invoked   the worker writes the int, then runs a function on the window
//             thread through ui::runOnWindowThread, which reads it.
//   qtpool    no thread of ours: Qt converts and scales a large image on its
//             own pool threads. Not a race of ours.
// Exit code 0 when the read saw the written value (the checker adds its own
// exit code when it reported a race).
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ui/post.h"
#include "ui/thread.h"
#include "ui/window.h"

namespace {

int shared = 0;  // deliberately a plain int
std::atomic<int> raised{0};

constexpr uint32_t kMsgWritten = 0x7001;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: thread_probe planted|posted|invoked\n");
        return 2;
    }
    const char* mode = argv[1];
    QApplication app(argc, argv);
    ui::Window window(QStringLiteral("ProbeWnd"));
    int seen = -1;
    window.setMessageHandler([&](uint32_t msg, uintptr_t, intptr_t, std::unique_ptr<Record>) {
        if (msg != kMsgWritten) return;
        seen = shared;
        app.quit();
    });

    std::thread worker;
    QTimer poll;
    if (std::strcmp(mode, "planted") == 0) {
        worker = std::thread([] {
            shared = 42;
            raised.store(1, std::memory_order_relaxed);
        });
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (raised.load(std::memory_order_relaxed) == 0) return;
            seen = shared;
            app.quit();
        });
        poll.start(1);
    } else if (std::strcmp(mode, "posted") == 0) {
        worker = std::thread([&] {
            shared = 42;
            ui::post(&window, kMsgWritten);
        });
    } else if (std::strcmp(mode, "invoked") == 0) {
        worker = std::thread([&] {
            shared = 42;
            ui::runOnWindowThread([&] {
                seen = shared;
                app.quit();
            });
        });
    } else if (std::strcmp(mode, "qtpool") == 0) {
        QImage image(2048, 2048, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage scaled =
            converted.scaled(1500, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return scaled.pixel(700, 700) == image.pixel(700, 700) ? 0 : 4;
    } else {
        std::fprintf(stderr, "thread_probe: unknown mode %s\n", mode);
        return 2;
    }
    // A watchdog so that a lost hand-off ends the run instead of hanging it.
    QTimer::singleShot(10000, &app, [&] { app.exit(3); });
    const int rc = app.exec();
    worker.join();
    if (rc != 0) return rc;
    return seen == 42 ? 0 : 4;
}
