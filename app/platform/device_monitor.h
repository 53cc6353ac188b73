#pragma once

#include <QObject>
#include <QString>
#include <map>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Arrival and removal of HID devices (hidraw nodes), reported with a device
// name that carries "HID" and the vendor and product ids as four lower-case
// hexadecimal digits each:
//   "HID#VID_0483&PID_5750#hidraw3"

// The name of a device with these ids and node.
QString MakeDeviceName(unsigned vendor, unsigned product, const QString& node);

// The vendor and product ids from a sysfs path that passes through the HID
// device ("/devices/.../0003:0483:5750.0001/hidraw/hidraw3"); false when the
// path holds no such component.
bool ParseHidIds(const QString& sysPath, unsigned* vendor, unsigned* product);

// True for the unit: the name contains "HID", "5750" and "0483" (product and
// vendor id as "%04x"), compared case-sensitively.
bool IsUnitDeviceName(const QString& name);

class DeviceMonitor : public QObject {
    Q_OBJECT
  public:
    explicit DeviceMonitor(QObject* parent = nullptr);
    ~DeviceMonitor() override;

    // Starts listening to the kernel's hidraw events; false and the log line
    // "RegisterDeviceNotification" when that cannot be done.
    bool Start();
    void Stop();
    bool Running() const { return monitor_ != nullptr; }

  signals:
    // Every hidraw arrival or removal with its device name (the main window
    // tests it with IsUnitDeviceName).
    void arrived(const QString& name);
    void removed(const QString& name);

  private:
    void onReadable();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    std::map<QString, QString> names_;  // sys path -> name given at arrival
};
