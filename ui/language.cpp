#include "ui/language.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QMetaProperty>
#include <QSet>
#include <QWidget>
#include <QXmlStreamReader>
#include <mutex>

#include "base/log.h"
#include "ui/skin.h"

namespace ui {
namespace {

// Item data role of a combo box item that keeps its written text.
constexpr int kItemKeyRole = Qt::UserRole + 0x5EC;

const char* const kTextProperties[] = {"text", "title", "toolTip", "windowTitle",
                                       "placeholderText"};

struct LanguageState {
    std::mutex mutex;
    QHash<QString, QHash<QString, QString>> tables;
    QString current = QString::fromLatin1(kLanguageEnglish);
    QSet<QString> reportedMissing;
};

LanguageState& State() {
    static LanguageState state;
    return state;
}

QByteArray KeyProperty(const char* property) {
    return QByteArray("ui_key_") + property;
}

bool HasMarker(const QString& text) {
    return text.contains(QLatin1String("${"));
}

// Resolves one property from its kept written form.
void Reapply(QObject* object, const char* property) {
    const QVariant key = object->property(KeyProperty(property).constData());
    if (key.isValid()) object->setProperty(property, resolve(key.toString()));
}

void ReapplyAll(QObject* object) {
    for (const char* property : kTextProperties) Reapply(object, property);
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        for (int i = 0; i < combo->count(); ++i) {
            const QVariant key = combo->itemData(i, kItemKeyRole);
            if (key.isValid()) combo->setItemText(i, resolve(key.toString()));
        }
    }
}

// Takes a layout's written text as the kept form when it holds a key.
void Adopt(QObject* object) {
    const QMetaObject* meta = object->metaObject();
    for (const char* property : kTextProperties) {
        const int index = meta->indexOfProperty(property);
        if (index < 0) continue;
        const QVariant value = meta->property(index).read(object);
        if (value.userType() != QMetaType::QString) continue;
        const QString written = value.toString();
        if (!HasMarker(written)) continue;
        object->setProperty(KeyProperty(property).constData(), written);
        object->setProperty(property, resolve(written));
    }
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        for (int i = 0; i < combo->count(); ++i) {
            const QString written = combo->itemText(i);
            if (!HasMarker(written)) continue;
            combo->setItemData(i, written, kItemKeyRole);
            combo->setItemText(i, resolve(written));
        }
    }
}

QString FormatOne(const QString& flags, int width, int precision, QChar conversion,
                  const QVariant* arg) {
    if (arg == nullptr) return {};
    QByteArray conv = "%" + flags.toLatin1();
    if (width >= 0) conv += QByteArray::number(width);
    if (precision >= 0) conv += "." + QByteArray::number(precision);
    switch (conversion.unicode()) {
        case 'd':
        case 'i':
            return QString::asprintf((conv + "lld").constData(), arg->toLongLong());
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            return QString::asprintf((conv + "ll" + char(conversion.unicode())).constData(),
                                     arg->toULongLong());
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            return QString::asprintf((conv + char(conversion.unicode())).constData(),
                                     arg->toDouble());
        case 'c': {
            const QString c = arg->userType() == QMetaType::QString
                                  ? arg->toString().left(1)
                                  : QString(QChar(static_cast<char16_t>(arg->toInt())));
            return flags.contains(u'-') ? c.leftJustified(width) : c.rightJustified(width);
        }
        case 's': {
            QString s = arg->toString();
            if (precision >= 0) s = s.left(precision);
            if (width > 0)
                s = flags.contains(u'-') ? s.leftJustified(width) : s.rightJustified(width);
            return s;
        }
    }
    return {};
}

}  // namespace

bool registerLanguage(const QString& name, const QByteArray& xml) {
    QHash<QString, QString> table;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("text")) {
            const QString key = reader.attributes().value("key").toString();
            const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!key.isEmpty()) table.insert(key, value);
        }
    }
    if (reader.hasError()) {
        LogPrint("language %s unreadable: %s\n", name.toUtf8().constData(),
                 reader.errorString().toUtf8().constData());
        return false;
    }
    LanguageState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tables.insert(name, std::move(table));
    return true;
}

bool registerSkinLanguages() {
    bool ok = true;
    const struct {
        const char* name;
        const char* file;
    } tables[] = {{kLanguageEnglish, "lan/lan_en.xml"}, {kLanguageChinese, "lan/lan_cn.xml"}};
    for (const auto& t : tables) {
        QByteArray xml;
        ok = skinFile(QString::fromLatin1(t.file), &xml) &&
             registerLanguage(QString::fromLatin1(t.name), xml) && ok;
    }
    // Russian is optional: a skin without its table (logged by the skin
    // reader) shows English texts for it.
    QByteArray russian;
    if (skinFile(QStringLiteral("lan/lan_ru.xml"), &russian))
        ok = registerLanguage(QString::fromLatin1(kLanguageRussian), russian) && ok;
    return ok;
}

bool hasLanguage(const QString& name) {
    LanguageState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.tables.contains(name);
}

void setLanguage(const QString& name) {
    {
        LanguageState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.current = name;
        if (!s.tables.contains(name))
            LogPrint("language %s has no table, texts come from English\n",
                     name.toUtf8().constData());
    }
    retranslateAll();
    // Controls that draw language texts themselves (not through a text
    // property) repaint on the toolkit's own event, which each window passes
    // on to its children.
    if (QCoreApplication::instance() == nullptr) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &change);
    }
}

QString language() {
    LanguageState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.current;
}

QString text(const QString& key) {
    LanguageState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto current = s.tables.constFind(s.current);
    if (current != s.tables.cend()) {
        const auto it = current->constFind(key);
        if (it != current->cend()) return *it;
    }
    const auto english = s.tables.constFind(QString::fromLatin1(kLanguageEnglish));
    if (english != s.tables.cend()) {
        const auto it = english->constFind(key);
        if (it != english->cend()) return *it;
    }
    if (!s.reportedMissing.contains(key)) {
        s.reportedMissing.insert(key);
        LogPrint("language: no text for key %s\n", key.toUtf8().constData());
    }
    return key;
}

QString resolve(const QString& written) {
    if (!HasMarker(written)) return written;
    QString out;
    out.reserve(written.size());
    qsizetype pos = 0;
    while (pos < written.size()) {
        const qsizetype open = written.indexOf(QLatin1String("${"), pos);
        const qsizetype close = open < 0 ? -1 : written.indexOf(u'}', open + 2);
        if (open < 0 || close < 0) {
            out += written.mid(pos);
            break;
        }
        out += written.mid(pos, open - pos);
        out += text(written.mid(open + 2, close - open - 2));
        pos = close + 1;
    }
    return out;
}

QString formatText(const QString& format, const QVariantList& args) {
    QString out;
    auto next = args.cbegin();
    const auto take = [&]() -> const QVariant* { return next != args.cend() ? &*next++ : nullptr; };
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < n && format.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        QString flags;
        while (i < n && QStringView(u"-+ 0#").contains(format.at(i))) flags += format.at(i++);
        int width = -1;
        while (i < n && format.at(i).isDigit())
            width = qMin(999, qMax(width, 0) * 10 + format.at(i++).digitValue());
        int precision = -1;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = 0;
            while (i < n && format.at(i).isDigit())
                precision = qMin(999, precision * 10 + format.at(i++).digitValue());
        }
        while (i < n && QStringView(u"hlLqjzt").contains(format.at(i))) ++i;  // sizes
        if (i >= n || !QStringView(u"diuxXocfFeEgGs").contains(format.at(i))) {
            out += format.mid(start, i - start);  // not a conversion: kept as written
            continue;
        }
        out += FormatOne(flags, width, precision, format.at(i++), take());
    }
    return out;
}

void setTextProperty(QObject* object, const char* property, const QString& written) {
    if (object == nullptr) return;
    const QByteArray keyProperty = KeyProperty(property);
    if (HasMarker(written)) {
        object->setProperty(keyProperty.constData(), written);
        object->setProperty(property, resolve(written));
    } else {
        object->setProperty(keyProperty.constData(), QVariant());
        object->setProperty(property, written);
    }
}

void setWindowTitle(QWidget* window, const QString& text) {
    setTextProperty(window, "windowTitle", text);
}

void setItemText(QComboBox* combo, int index, const QString& written) {
    if (combo == nullptr || index < 0 || index >= combo->count()) return;
    combo->setItemData(index, HasMarker(written) ? QVariant(written) : QVariant(), kItemKeyRole);
    combo->setItemText(index, resolve(written));
}

void addItem(QComboBox* combo, const QString& written, const QVariant& data) {
    if (combo == nullptr) return;
    combo->addItem(resolve(written), data);
    if (HasMarker(written)) combo->setItemData(combo->count() - 1, written, kItemKeyRole);
}

void resolveTexts(QObject* root) {
    if (root == nullptr) return;
    Adopt(root);
    for (QObject* child : root->findChildren<QObject*>()) Adopt(child);
}

void retranslateAll() {
    if (QCoreApplication::instance() == nullptr) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        ReapplyAll(widget);
        for (QAction* action : widget->actions()) ReapplyAll(action);
        for (QAction* action : widget->findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            ReapplyAll(action);
    }
}

}  // namespace ui
