// The two language tables of the skin against each other, against the
// layouts and against the code that passes keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "ui/language.h"

namespace {

const QString kSource = QString::fromUtf8(CORVEL_SOURCE_DIR);

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QString> ReadTable(const QString& path) {
    QMap<QString, QString> table;
    QXmlStreamReader xml(ReadAll(path));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("text")) continue;
        const QString key = xml.attributes().value(QLatin1String("key")).toString();
        EXPECT_FALSE(table.contains(key)) << "twice: " << key.toStdString();
        table.insert(key, xml.readElementText());
    }
    EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
    return table;
}

// Every "${key}" of the files below the folders (relative to the source tree)
// whose names end in one of the suffixes; `literalsOnly` takes only keys inside
// string literals.
QMap<QString, QString> KeysUsed(const QStringList& folders, const QStringList& suffixes,
                                bool literalsOnly) {
    static const QRegularExpression anyKey(QStringLiteral("\\$\\{([^}\"\\n]+)\\}"));
    static const QRegularExpression literal(QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\""));
    QMap<QString, QString> used;  // key -> first file using it
    for (const QString& folder : folders) {
        QDirIterator it(kSource + '/' + folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (std::none_of(suffixes.begin(), suffixes.end(),
                             [&](const QString& s) { return path.endsWith(s); }))
                continue;
            const QString text = QString::fromUtf8(ReadAll(path));
            QStringList pieces;
            if (literalsOnly) {
                for (auto m = literal.globalMatch(text); m.hasNext();)
                    pieces << m.next().captured();
            } else {
                pieces << text;
            }
            for (const QString& piece : pieces)
                for (auto m = anyKey.globalMatch(piece); m.hasNext();) {
                    const QString key = m.next().captured(1);
                    if (!used.contains(key)) used.insert(key, path.mid(kSource.size() + 1));
                }
        }
    }
    return used;
}

// The printf conversions of a text, in order.
QStringList Conversions(const QString& text) {
    static const QRegularExpression conv(
        QStringLiteral("%[-+ #0]*[0-9]*(?:\\.[0-9]+)?(?:l|ll|h|hh)?[diouxXcsfeEgG%]"));
    QStringList out;
    for (auto m = conv.globalMatch(text); m.hasNext();) out << m.next().captured();
    return out;
}

class LanguageTables : public ::testing::Test {
  protected:
    void SetUp() override {
        en_ = ReadTable(kSource + "/skin/lan/lan_en.xml");
        cn_ = ReadTable(kSource + "/skin/lan/lan_cn.xml");
        ASSERT_GT(en_.size(), 100);
    }
    void ExpectInBoth(const QMap<QString, QString>& used) {
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            EXPECT_TRUE(en_.contains(it.key())) << "English lacks " << it.key().toStdString()
                                                << " (" << it.value().toStdString() << ")";
            EXPECT_TRUE(cn_.contains(it.key())) << "Chinese lacks " << it.key().toStdString()
                                                << " (" << it.value().toStdString() << ")";
        }
    }
    QMap<QString, QString> en_, cn_;
};

TEST_F(LanguageTables, BothHoldTheSameKeysWithTheSameConversions) {
    EXPECT_EQ(QSet<QString>(en_.keyBegin(), en_.keyEnd()),
              QSet<QString>(cn_.keyBegin(), cn_.keyEnd()));
    for (auto it = en_.cbegin(); it != en_.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_FALSE(it.value().trimmed().isEmpty());
        ASSERT_TRUE(cn_.contains(it.key()));
        EXPECT_FALSE(cn_[it.key()].trimmed().isEmpty());
        EXPECT_EQ(Conversions(it.value()), Conversions(cn_[it.key()]));
    }
    // The formats the program fills in, with what it passes.
    EXPECT_EQ(Conversions(en_["dsp_fw_new_tips"]), QStringList({"%d", "%d", "%d", "%d"}));
    EXPECT_EQ(Conversions(en_["update_tips"]), QStringList({"%d", "%d", "%d", "%d"}));
    EXPECT_EQ(Conversions(en_["same_name_tips"]), QStringList({"%s", "%d", "%s"}));
    EXPECT_EQ(Conversions(en_["load_scene_tips1"]), QStringList({"%d", "%s"}));
    EXPECT_EQ(Conversions(en_["update_progress_mcu"]), QStringList({"%d", "%%"}));
}

TEST_F(LanguageTables, TheUiReadsBothTables) {
    EXPECT_TRUE(
        ui::registerLanguage(QStringLiteral("en"), ReadAll(kSource + "/skin/lan/lan_en.xml")));
    EXPECT_TRUE(
        ui::registerLanguage(QStringLiteral("cn_zh"), ReadAll(kSource + "/skin/lan/lan_cn.xml")));
    ui::setLanguage(QStringLiteral("cn_zh"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${tips}")), QStringLiteral("提示"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${subwoofer_freq}")), QStringLiteral("超低音"));
    ui::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${confirm}")), QStringLiteral("OK"));
}

TEST_F(LanguageTables, EveryKeyOfTheLayoutsExists) {
    const auto used = KeysUsed({"skin/xml"}, {".ui", ".xml"}, false);
    EXPECT_GT(used.size(), 10);
    ExpectInBoth(used);
}

TEST_F(LanguageTables, EveryKeyTheCodePassesExists) {
    // Every folder of the program's own code; the tests, the UI adapter (its
    // comments show the notation) and build trees aside.
    QStringList folders;
    for (const QString& dir : QDir(kSource).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (dir.startsWith(QLatin1String("build")) || dir.startsWith(u'.') ||
            dir == QLatin1String("tests") || dir == QLatin1String("ui") ||
            dir == QLatin1String("skin") || dir == QLatin1String("docs"))
            continue;
        folders << dir;
    }
    EXPECT_TRUE(folders.contains(QStringLiteral("app")));
    const auto used = KeysUsed(folders, {".cpp", ".h"}, true);
    EXPECT_TRUE(used.contains(QStringLiteral("tips")));  // the dialogs' default title
    ExpectInBoth(used);
}

}  // namespace
