#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running copy of the program per user session: a lock file named after
// "SONAVI4TO8_%s" with the model name, in the runtime directory (the temp
// directory when there is none). The lock is held while the object lives.
class SingleInstance {
  public:
    // dir: where the lock lives; empty for the runtime directory.
    explicit SingleInstance(const QString& dir = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this object now holds the lock (or already did); false when
    // another live process (or another object) holds it.
    bool Acquire();
    bool Held() const;
    QString LockPath() const { return path_; }

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// "SONAVI4TO8_VELDORAN-6.8".
QString SingleInstanceName();

// Takes the process-wide lock and keeps it until the process ends; false when
// another copy runs.
bool AcquireSingleInstance();
