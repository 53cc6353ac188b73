#include "ui/notify.h"

#include <QWidget>

#include "ui/window.h"

namespace ui {

namespace {

int ParseInt(const QString& text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

}  // namespace

int Notify::userDataInt(int fallback) const {
    return ParseInt(userData, fallback);
}

QString userData(const QObject* object) {
    if (object == nullptr) return {};
    const QVariant v = object->property("userdata");
    return v.isValid() ? v.toString() : QString();
}

int userDataInt(const QObject* object, int fallback) {
    return ParseInt(userData(object), fallback);
}

void setUserData(QObject* object, const QVariant& value) {
    if (object != nullptr) object->setProperty("userdata", value);
}

int familyIndex(const QString& name, const char* prefix) {
    const QLatin1String p(prefix);
    if (!name.startsWith(p) || name.size() == p.size()) return -1;
    int value = 0;
    for (qsizetype i = p.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < u'0' || c > u'9') return -1;
        if (value > 100000) return -1;  // no family is that large
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

void raiseNotify(QWidget* sender, const QString& type, int payload) {
    if (sender == nullptr) return;
    Window* window = Window::owning(sender);
    if (window == nullptr) return;
    Notify n;
    n.type = type;
    n.sender = sender;
    n.name = sender->objectName();
    n.userData = userData(sender);
    n.payload = payload;
    window->notify(n);
}

}  // namespace ui
