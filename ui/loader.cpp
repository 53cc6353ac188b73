#include "ui/loader.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMutex>
#include <QSet>
#include <QUiLoader>
#include <QWidget>

#include "base/log.h"
#include "ui/controls.h"
#include "ui/language.h"
#include "ui/notify.h"
#include "ui/skin.h"

namespace ui {
namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, ControlFactory> factories;
    Registry() {
        factories.insert(QStringLiteral("CircleProgress"),
                         [](QWidget* parent) { return new CCircleProgressUI(parent); });
        factories.insert(QStringLiteral("SButton"),
                         [](QWidget* parent) { return new CSButtonUI(parent); });
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

ControlFactory FactoryFor(const QString& className) {
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    return r.factories.value(className);
}

class SkinUiLoader : public QUiLoader {
  public:
    SkinUiLoader() {
        const QStringList available = availableWidgets();
        known_ = QSet<QString>(available.cbegin(), available.cend());
        known_.insert(QStringLiteral("Line"));  // Designer's line is a QFrame
    }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (ControlFactory factory = FactoryFor(className)) {
            w = factory(parent);
        } else if (known_.contains(className)) {
            w = QUiLoader::createWidget(className, parent, name);
        } else {
            LogPrint("layout: no control for class %s (%s)\n", className.toUtf8().constData(),
                     name.toUtf8().constData());
            return nullptr;
        }
        if (w != nullptr) w->setObjectName(name);
        return w;
    }

  private:
    QSet<QString> known_;
};

void ApplyImages(QWidget* root) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QVariant image = w->property("image");
        if (!image.isValid() || image.toString().isEmpty()) continue;
        const QPixmap pixmap = skinPixmap(image.toString());
        if (pixmap.isNull()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setPixmap(pixmap);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setIcon(QIcon(pixmap));
            button->setIconSize(pixmap.size());
        }
    }
}

QString Substitute(QString text, const std::vector<int>& indices) {
    for (int index : indices) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at < 0) break;
        text.replace(at, 2, QString::number(index));
    }
    return text;
}

}  // namespace

void registerControl(const QString& className, ControlFactory factory) {
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    r.factories.insert(className, std::move(factory));
}

bool isControlRegistered(const QString& className) {
    return bool(FactoryFor(className));
}

int applyIndices(QObject* root, const std::vector<int>& indices) {
    if (root == nullptr || indices.empty()) return 0;
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    int renamed = 0;
    for (QObject* object : objects) {
        const QString name = object->objectName();
        if (!name.contains(QLatin1String("%d"))) continue;
        object->setObjectName(Substitute(name, indices));
        const QString data = userData(object);
        if (data.contains(QLatin1String("%d")))
            setUserData(object, Substitute(data, indices));
        else
            setUserData(object, indices.front());
        ++renamed;
    }
    return renamed;
}

QWidget* buildLayout(const QByteArray& uiXml, QWidget* parent, const std::vector<int>& indices) {
    QBuffer buffer;
    buffer.setData(uiXml);
    buffer.open(QIODevice::ReadOnly);
    SkinUiLoader loader;
    QWidget* root = loader.load(&buffer, parent);
    if (root == nullptr) {
        LogPrint("layout: cannot build: %s\n", loader.errorString().toUtf8().constData());
        return nullptr;
    }
    applyIndices(root, indices);
    resolveTexts(root);
    ApplyImages(root);
    return root;
}

QWidget* buildSkinLayout(const QString& nameOrPath, QWidget* parent,
                         const std::vector<int>& indices) {
    QByteArray bytes;
    if (!skinFile(nameOrPath, &bytes)) return nullptr;
    return buildLayout(bytes, parent, indices);
}

}  // namespace ui
