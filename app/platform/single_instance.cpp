#include "app/platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include "base/identity.h"
#include "base/log.h"

namespace {

QString LockDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir)) dir = QDir::tempPath();
    return dir;
}

}  // namespace

QString SingleInstanceName() {
    return QString::asprintf("SONAVI4TO8_%s", kModelName);
}

SingleInstance::SingleInstance(const QString& dir)
    : path_(QDir(dir.isEmpty() ? LockDirectory() : dir).filePath(SingleInstanceName() + ".lock")),
      lock_(std::make_unique<QLockFile>(path_)) {
    // The lock stays valid as long as its process lives, however long; a lock
    // left by a process that died is taken over.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
    if (lock_->isLocked()) return true;
    if (lock_->tryLock(0)) return true;
    LogPrint("single instance: %s is held (error %d)\n", path_.toUtf8().constData(),
             static_cast<int>(lock_->error()));
    return false;
}

bool SingleInstance::Held() const {
    return lock_->isLocked();
}

bool AcquireSingleInstance() {
    // Held until the process ends.
    static SingleInstance* instance = new SingleInstance();
    return instance->Acquire();
}
