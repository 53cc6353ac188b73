// The language tables of the skin (English, Chinese, Russian) against each
// other, against the layouts and against the code that passes keys.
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

struct Table {
    const char* language;  // ui language name
    const char* file;      // below skin/lan
    QMap<QString, QString> texts;
};

class LanguageTables : public ::testing::Test {
  protected:
    void SetUp() override {
        tables_ = {{"en", "lan_en.xml", {}}, {"cn_zh", "lan_cn.xml", {}}, {"ru", "lan_ru.xml", {}}};
        for (Table& t : tables_) {
            t.texts = ReadTable(kSource + "/skin/lan/" + t.file);
            ASSERT_GT(t.texts.size(), 100) << t.file;
        }
    }
    const QMap<QString, QString>& English() const { return tables_[0].texts; }
    void ExpectInAll(const QMap<QString, QString>& used) {
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            for (const Table& t : tables_)
                EXPECT_TRUE(t.texts.contains(it.key()))
                    << t.file << " lacks " << it.key().toStdString() << " ("
                    << it.value().toStdString() << ")";
    }
    std::vector<Table> tables_;
};

TEST_F(LanguageTables, AllHoldTheSameKeysWithTheSameConversions) {
    // Every key of any table is in every other, with a text and the same
    // printf conversions in the same order.
    QSet<QString> all;
    for (const Table& t : tables_) all.unite(QSet<QString>(t.texts.keyBegin(), t.texts.keyEnd()));
    for (const QString& key : all) {
        SCOPED_TRACE(key.toStdString());
        const Table* first = nullptr;
        for (const Table& t : tables_) {
            ASSERT_TRUE(t.texts.contains(key)) << t.file << " lacks the key";
            EXPECT_FALSE(t.texts[key].trimmed().isEmpty()) << t.file;
            if (first == nullptr) {
                first = &t;
                continue;
            }
            EXPECT_EQ(Conversions(first->texts[key]), Conversions(t.texts[key]))
                << first->file << " / " << t.file;
        }
    }
    // The formats the program fills in, with what it passes.
    EXPECT_EQ(Conversions(English()["dsp_fw_new_tips"]), QStringList({"%d", "%d", "%d", "%d"}));
    EXPECT_EQ(Conversions(English()["update_tips"]), QStringList({"%d", "%d", "%d", "%d"}));
    EXPECT_EQ(Conversions(English()["same_name_tips"]), QStringList({"%s", "%d", "%s"}));
    EXPECT_EQ(Conversions(English()["load_scene_tips1"]), QStringList({"%d", "%s"}));
    EXPECT_EQ(Conversions(English()["update_progress_mcu"]), QStringList({"%d", "%%"}));
    EXPECT_EQ(Conversions(English()["profile_push_incomplete"]), QStringList({"%d", "%d"}));
    EXPECT_EQ(Conversions(English()["profile_read_incomplete"]), QStringList({"%d", "%d"}));
}

TEST_F(LanguageTables, TheRussianTableIsTranslated) {
    // Texts a Russian reader sees in Cyrillic: at most the names, units and
    // symbols that read the same in every language stay as in English.
    static const QRegularExpression kCyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    const Table& ru = tables_[2];
    int same = 0;
    for (auto it = English().cbegin(); it != English().cend(); ++it) {
        const QString text = ru.texts.value(it.key());
        if (text == it.value()) {
            ++same;
            continue;
        }
        EXPECT_TRUE(text.contains(kCyrillic))
            << it.key().toStdString() << ": " << text.toStdString();
    }
    EXPECT_LT(same, 25);  // PEQ, GEQ, AUX, 0°, M, S, the product's name, ...
}

TEST_F(LanguageTables, TheUiReadsEveryTable) {
    for (const Table& t : tables_)
        EXPECT_TRUE(ui::registerLanguage(QString::fromLatin1(t.language),
                                         ReadAll(kSource + "/skin/lan/" + t.file)))
            << t.file;
    ui::setLanguage(QStringLiteral("cn_zh"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${tips}")), QStringLiteral("提示"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${subwoofer_freq}")), QStringLiteral("超低音"));
    ui::setLanguage(QStringLiteral("ru"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${cancel}")), QStringLiteral("Отмена"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${hpf}")), QStringLiteral("ФВЧ"));
    ui::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(ui::resolve(QStringLiteral("${confirm}")), QStringLiteral("OK"));
}

TEST_F(LanguageTables, EveryKeyOfTheLayoutsExists) {
    const auto used = KeysUsed({"skin/xml"}, {".ui", ".xml"}, false);
    EXPECT_GT(used.size(), 10);
    ExpectInAll(used);
}

TEST_F(LanguageTables, EveryKeyTheCodePassesExists) {
    // Every folder of the program's own code; the tests and fuzzers (they pass
    // made-up keys), the UI adapter (its comments show the notation) and build
    // trees aside.
    QStringList folders;
    for (const QString& dir : QDir(kSource).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (dir.startsWith(QLatin1String("build")) || dir.startsWith(u'.') ||
            dir == QLatin1String("tests") || dir == QLatin1String("fuzz") ||
            dir == QLatin1String("ui") || dir == QLatin1String("skin") ||
            dir == QLatin1String("docs"))
            continue;
        folders << dir;
    }
    EXPECT_TRUE(folders.contains(QStringLiteral("app")));
    const auto used = KeysUsed(folders, {".cpp", ".h"}, true);
    EXPECT_TRUE(used.contains(QStringLiteral("tips")));  // the dialogs' default title
    ExpectInAll(used);
}

}  // namespace
