#include "ui/thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace ui {

void runOnWindowThread(const std::function<void()>& fn) {
    if (!fn) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

}  // namespace ui
