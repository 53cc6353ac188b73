/*
 * Watches the kernel's hidraw events through a udev netlink monitor and turns each arrival or
 * removal into a device name built from the vendor and product ids. Start opens udev, filters to
 * hidraw, hooks the monitor's descriptor to a QSocketNotifier on the Qt event loop and records
 * names for nodes already present. onReadable then receives one device per readiness. It takes the
 * ids from the sysfs path, else from the parent HID device's HID_ID property, else from the name
 * stored at arrival, so a removal can still be named after the device's properties are gone. Stop
 * releases everything and forgets the stored names.
 */
#include "app/platform/device_monitor.h"

#include <libudev.h>

#include <QRegularExpression>
#include <QSocketNotifier>

#include "base/log.h"

QString MakeDeviceName(unsigned vendor, unsigned product, const QString& node) {
    // Masking keeps each id to 16 bits and %04x pads it to four lower-case hex digits, so vendor
    // 0x1A2B becomes "1a2b".
    return QString::asprintf("HID#VID_%04x&PID_%04x#", vendor & 0xFFFFu, product & 0xFFFFu) + node;
}

bool ParseHidIds(const QString& sysPath, unsigned* vendor, unsigned* product) {
    // The kernel names a HID device "BBBB:VVVV:PPPP.NNNN" (bus, vendor,
    // product, instance), and every hidraw node sits below its HID device;
    // the path survives the removal, when the device's properties are gone.
    static const QRegularExpression hid(QStringLiteral(
        "/([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\\.[0-9A-Fa-f]{4}(/|$)"));
    // globalMatch yields every matching component from left to right, so keeping the last one
    // picks the deepest HID device when several are nested.
    QRegularExpressionMatchIterator it = hid.globalMatch(sysPath);
    QRegularExpressionMatch last;
    while (it.hasNext()) last = it.next();  // the innermost HID device
    if (!last.hasMatch()) return false;
    *vendor = last.captured(2).toUInt(nullptr, 16);
    *product = last.captured(3).toUInt(nullptr, 16);
    return true;
}

bool IsUnitDeviceName(const QString& name) {
    // Both ids are formatted exactly as MakeDeviceName formats them, so the test finds the
    // lower-case digits that names actually carry.
    const QString product = QString::asprintf("%04x", 0x5750);
    const QString vendor = QString::asprintf("%04x", 0x0483);
    return name.contains(QLatin1String("HID"), Qt::CaseSensitive) &&
           name.contains(product, Qt::CaseSensitive) && name.contains(vendor, Qt::CaseSensitive);
}

DeviceMonitor::DeviceMonitor(QObject* parent) : QObject(parent) {}

DeviceMonitor::~DeviceMonitor() {
    Stop();
}

bool DeviceMonitor::Start() {
    // A second Start while running keeps the existing monitor and reports success.
    if (monitor_ != nullptr) return true;
    udev_ = udev_new();
    if (udev_ != nullptr) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // Any failed step (no udev context, no monitor, filter or enable refused) tears down what was
    // made, so Running stays false afterwards.
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        LogPrint("RegisterDeviceNotification\n");
        Stop();
        return false;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    // The notifier is a child of this object and watches the monitor's descriptor; Stop deletes it
    // before unreferencing the monitor, so it never watches a closed descriptor.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });

    // Nodes present now, so that their removal can be named even when the
    // path does not tell the ids.
    udev_enumerate* en = udev_enumerate_new(udev_);
    // A failed enumeration only loses the pre-recorded names; the monitor keeps running.
    if (en != nullptr) {
        udev_enumerate_add_match_subsystem(en, "hidraw");
        udev_enumerate_scan_devices(en);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) {
            const char* path = udev_list_entry_get_name(entry);
            unsigned vid = 0, pid = 0;
            if (path != nullptr && ParseHidIds(QString::fromUtf8(path), &vid, &pid)) {
                const QString sys = QString::fromUtf8(path);
                // Keyed by the full sys path, the same key onReadable looks up; the node is the
                // path's last component, such as hidraw3.
                names_[sys] = MakeDeviceName(vid, pid, sys.section(u'/', -1));
            }
        }
        udev_enumerate_unref(en);
    }
    return true;
}

void DeviceMonitor::Stop() {
    delete notifier_;
    notifier_ = nullptr;
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_ != nullptr) udev_unref(udev_);
    udev_ = nullptr;
    // Clearing the names lets a later Start enumerate the present nodes afresh.
    names_.clear();
}

namespace {

// The ids from the parent HID device's "HID_ID" property ("0003:00000483:00005750").
bool IdsFromParent(udev_device* dev, unsigned* vendor, unsigned* product) {
    // The parent belongs to dev in libudev, so only dev is unreferenced later.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
    const char* id = hid != nullptr ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    if (id == nullptr) return false;
    const QStringList parts = QString::fromLatin1(id).split(u':');
    // Anything other than bus:vendor:product is refused; in the example the eight-digit fields
    // parse as hex to 0x483 and 0x5750.
    if (parts.size() != 3) return false;
    bool okV = false, okP = false;
    *vendor = parts[1].toUInt(&okV, 16);
    *product = parts[2].toUInt(&okP, 16);
    return okV && okP;
}

}  // namespace

void DeviceMonitor::onReadable() {
    if (monitor_ == nullptr) return;
    // Each readiness of the descriptor receives at most one device; null means nothing was queued.
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (dev == nullptr) return;
    const char* actionText = udev_device_get_action(dev);
    const char* pathText = udev_device_get_syspath(dev);
    // A missing action or path becomes an empty string, so an event with no action emits nothing.
    const QString action = QString::fromLatin1(actionText != nullptr ? actionText : "");
    const QString sys = QString::fromUtf8(pathText != nullptr ? pathText : "");
    const QString node = sys.section(u'/', -1);

    QString name;
    unsigned vid = 0, pid = 0;
    // The path is tried first because it needs no properties; the parent's HID_ID covers paths
    // without a HID component.
    if (ParseHidIds(sys, &vid, &pid) || IdsFromParent(dev, &vid, &pid)) {
        name = MakeDeviceName(vid, pid, node);
    } else if (auto it = names_.find(sys); it != names_.end()) {
        name = it->second;
    } else {
        name = QStringLiteral("HIDRAW#") + node;  // ids unknown: never the unit
    }
    // dev is released only after its strings have been copied into QStrings.
    udev_device_unref(dev);

    // Storing the name on add lets a later remove report the same name even when its ids can no
    // longer be read; other actions such as change are dropped.
    if (action == QLatin1String("add")) {
        names_[sys] = name;
        emit arrived(name);
    } else if (action == QLatin1String("remove")) {
        names_.erase(sys);
        emit removed(name);
    }
}
