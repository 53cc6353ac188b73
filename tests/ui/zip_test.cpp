// The skin archive: packed by the build tool, opened in memory with the
// right and wrong passwords, and the archive compiled into the program.
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/ui/ui_test_env.h"
#include "ui/language.h"
#include "ui/skin.h"
#include "ui/zip_reader.h"

using zipmem::ZipReader;
using zipmem::ZipResult;

namespace {

const QString kFixtures = QString::fromUtf8(CORVEL_UI_FIXTURES);

QByteArray FixtureFile(const QString& relative) {
    QFile f(kFixtures + "/" + relative);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray ToBytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

class ZipArchiveTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        uitest::EnsureApp();
        archive_ = new QByteArray(uitest::Pack(kFixtures, uitest::kFixturePassword));
    }
    static void TearDownTestSuite() { delete archive_; }
    static QByteArray* archive_;
};
QByteArray* ZipArchiveTest::archive_ = nullptr;

TEST_F(ZipArchiveTest, RightPasswordGivesEveryFileBackUnchanged) {
    ASSERT_FALSE(archive_->isEmpty());
    ZipReader reader;
    ASSERT_EQ(reader.Open(archive_->constData(), archive_->size(), uitest::kFixturePassword),
              ZipResult::Ok);
    const auto names = reader.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "xml/test_main.ui"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "lan/lan_cn.xml"), names.end());
    for (const std::string& name : names) {
        std::vector<uint8_t> data;
        ASSERT_EQ(reader.Read(name, &data), ZipResult::Ok) << name;
        EXPECT_EQ(ToBytes(data), FixtureFile(QString::fromStdString(name))) << name;
    }
    std::vector<uint8_t> data;
    EXPECT_EQ(reader.Read("xml\\res.xml", &data), ZipResult::Ok);  // the index's old spelling
    EXPECT_EQ(reader.Read("xml/none.ui", &data), ZipResult::NotFound);
}

TEST_F(ZipArchiveTest, EntriesAreEncrypted) {
    // Every entry carries the traditional-encryption flag (bit 0 of the
    // general purpose flags in the local header "PK\3\4").
    int headers = 0;
    for (qsizetype at = archive_->indexOf("PK\x03\x04"); at >= 0;
         at = archive_->indexOf("PK\x03\x04", at + 4)) {
        ++headers;
        EXPECT_EQ(static_cast<uint8_t>(archive_->at(at + 6)) & 1, 1);
    }
    EXPECT_GE(headers, 5);
    EXPECT_FALSE(archive_->contains("Linkwitz-Riley"));  // no plain text inside
}

TEST_F(ZipArchiveTest, WrongOrMissingPasswordReadsNothing) {
    for (const std::string password : {"wrong-password", "fixture-pass-4", ""}) {
        ZipReader reader;
        ASSERT_EQ(reader.Open(archive_->constData(), archive_->size(), password), ZipResult::Ok);
        for (const std::string& name : reader.Names()) {
            std::vector<uint8_t> data{1, 2, 3};
            EXPECT_EQ(reader.Read(name, &data), ZipResult::WrongPassword) << password << name;
            EXPECT_TRUE(data.empty());
        }
    }
}

TEST_F(ZipArchiveTest, DamagedOrMissingArchivesAreResults) {
    ZipReader reader;
    EXPECT_EQ(reader.Open(nullptr, 0, "x"), ZipResult::NoArchive);
    const QByteArray noise(4096, '\x5a');
    EXPECT_EQ(reader.Open(noise.constData(), noise.size(), "x"), ZipResult::BadArchive);
    const QByteArray cut = archive_->left(archive_->size() / 2);
    EXPECT_EQ(reader.Open(cut.constData(), cut.size(), "x"), ZipResult::BadArchive);
    std::vector<uint8_t> data;
    EXPECT_EQ(reader.Read("xml/res.xml", &data), ZipResult::NoArchive);

    // A flipped byte inside the compressed data of the first entry.
    QByteArray flipped = *archive_;
    flipped[60] = static_cast<char>(flipped[60] ^ 0x40);
    ASSERT_EQ(reader.Open(flipped.constData(), flipped.size(), uitest::kFixturePassword),
              ZipResult::Ok);
    const auto names = reader.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_NE(reader.Read(names.front(), &data), ZipResult::Ok);
}

TEST_F(ZipArchiveTest, OversizedEntriesAreRefusedBeforeAnyAllocation) {
    // The central directory claims 2 GiB for the first entry.
    QByteArray forged = *archive_;
    const qsizetype central = forged.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    for (int i = 0; i < 4; ++i) forged[central + 24 + i] = i == 3 ? '\x7f' : '\xff';
    ZipReader reader;
    ASSERT_EQ(reader.Open(forged.constData(), forged.size(), uitest::kFixturePassword),
              ZipResult::Ok);
    std::vector<uint8_t> data;
    EXPECT_EQ(reader.Read(reader.Names().front(), &data), ZipResult::TooLarge);
    EXPECT_TRUE(data.empty());
}

TEST(ZipPlainTest, UnencryptedEntriesReadWithOrWithoutPassword) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("plain.zip").toLocal8Bit();
    const QByteArray text = QByteArray("firmware package entry\n").repeated(50);
    zipFile zf = zipOpen(path.constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (int method : {0, Z_DEFLATED}) {
        const std::string name = method == 0 ? "stored.bin" : "deflated.bin";
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                      method, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, text.constData(), unsigned(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
    QFile f(QString::fromLocal8Bit(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    for (const std::string password : {"", "any"}) {
        ZipReader reader;
        ASSERT_EQ(reader.Open(bytes.constData(), bytes.size(), password), ZipResult::Ok);
        for (const char* name : {"stored.bin", "deflated.bin"}) {
            std::vector<uint8_t> data;
            ASSERT_EQ(reader.Read(name, &data), ZipResult::Ok) << name;
            EXPECT_EQ(ToBytes(data), text) << name;
        }
    }
}

// A stored, unencrypted archive built byte by byte, so that entry names of any
// length the format allows (up to 65535 bytes) can be made.
QByteArray StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    QByteArray out;
    QByteArray central;
    auto u16 = [](QByteArray& b, uint32_t v) {
        b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](QByteArray& b, uint32_t v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    };
    for (const auto& [name, data] : entries) {
        const uint32_t crc =
            uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        const uint32_t offset = uint32_t(out.size());
        u32(out, 0x04034b50);  // local header
        u16(out, 20);
        u16(out, 0);  // flags
        u16(out, 0);  // stored
        u32(out, 0);  // time, date
        u32(out, crc);
        u32(out, uint32_t(data.size()));
        u32(out, uint32_t(data.size()));
        u16(out, uint32_t(name.size()));
        u16(out, 0);
        out.append(name.data(), qsizetype(name.size())).append(data.data(), qsizetype(data.size()));

        u32(central, 0x02014b50);  // central directory record
        u16(central, 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, crc);
        u32(central, uint32_t(data.size()));
        u32(central, uint32_t(data.size()));
        u16(central, uint32_t(name.size()));
        u16(central, 0);  // extra
        u16(central, 0);  // comment
        u16(central, 0);  // disk
        u16(central, 0);  // internal attributes
        u32(central, 0);  // external attributes
        u32(central, offset);
        central.append(name.data(), qsizetype(name.size()));
    }
    const uint32_t centralAt = uint32_t(out.size());
    out.append(central);
    u32(out, 0x06054b50);  // end of central directory
    u16(out, 0);
    u16(out, 0);
    u16(out, uint32_t(entries.size()));
    u16(out, uint32_t(entries.size()));
    u32(out, uint32_t(central.size()));
    u32(out, centralAt);
    u16(out, 0);
    return out;
}

// Names come back whole up to the reader's limit; longer ones are left out
// without disturbing the entries around them.
TEST(ZipLongNameTest, NamesComeBackWholeOrAreLeftOut) {
    struct Case {
        size_t length;
        bool kept;
    };
    for (const Case c : {Case{255, true}, Case{256, true}, Case{511, true}, Case{512, true},
                         Case{600, true}, Case{ZipReader::kMaxNameSize, true},
                         Case{ZipReader::kMaxNameSize + 1, false}, Case{65535, false}}) {
        std::string longName = "xml/";
        while (longName.size() < c.length) longName += char('a' + longName.size() % 26);
        const QByteArray zip =
            StoredZip({{"first.txt", "one"}, {longName, "long entry"}, {"last.txt", "three"}});
        ZipReader reader;
        ASSERT_EQ(reader.Open(zip.constData(), zip.size(), ""), ZipResult::Ok) << c.length;
        const std::vector<std::string> expected =
            c.kept ? std::vector<std::string>{"first.txt", longName, "last.txt"}
                   : std::vector<std::string>{"first.txt", "last.txt"};
        EXPECT_EQ(reader.Names(), expected) << c.length;
        std::vector<uint8_t> data;
        EXPECT_EQ(reader.Read(longName, &data), c.kept ? ZipResult::Ok : ZipResult::NotFound)
            << c.length;
        if (c.kept) {
            EXPECT_EQ(ToBytes(data), QByteArray("long entry")) << c.length;
        }
        ASSERT_EQ(reader.Read("last.txt", &data), ZipResult::Ok) << c.length;
        EXPECT_EQ(ToBytes(data), QByteArray("three")) << c.length;
    }
}

// Two names alike in their first 256 bytes are two entries.
TEST(ZipLongNameTest, NamesAlikeInTheirFirstBytesAreTold) {
    const std::string stem(300, 'n');
    const QByteArray zip = StoredZip({{stem + "-a", "A"}, {stem + "-b", "B"}, {stem, "stem"}});
    ZipReader reader;
    ASSERT_EQ(reader.Open(zip.constData(), zip.size(), ""), ZipResult::Ok);
    for (const auto& [name, text] : std::vector<std::pair<std::string, QByteArray>>{
             {stem + "-b", "B"}, {stem, "stem"}, {stem + "-a", "A"}}) {
        std::vector<uint8_t> data;
        ASSERT_EQ(reader.Read(name, &data), ZipResult::Ok) << name.size();
        EXPECT_EQ(ToBytes(data), text);
    }
    std::vector<uint8_t> data;
    EXPECT_EQ(reader.Read(stem.substr(0, 256), &data), ZipResult::NotFound);
}

TEST_F(ZipArchiveTest, SkinLoadsOnlyWithItsPassword) {
    EXPECT_EQ(ui::loadSkin(*archive_, "wrong-password"), ui::SkinResult::WrongPassword);
    EXPECT_FALSE(ui::skinLoaded());
    QByteArray bytes;
    EXPECT_FALSE(ui::skinFile("xml/msg.ui", &bytes));
    EXPECT_EQ(ui::loadSkin(QByteArray(), uitest::kFixturePassword), ui::SkinResult::Missing);
    EXPECT_EQ(ui::loadSkin(QByteArray(100, 'x'), uitest::kFixturePassword),
              ui::SkinResult::BadArchive);

    ASSERT_EQ(ui::loadSkin(*archive_, uitest::kFixturePassword), ui::SkinResult::Ok);
    EXPECT_EQ(ui::skinPath("XML_MSG"), "xml/msg.ui");  // through the index
    EXPECT_EQ(ui::skinPath("xml\\band_row.ui"), "xml/band_row.ui");
    ASSERT_TRUE(ui::skinFile("XML_MSG", &bytes));
    EXPECT_EQ(bytes, FixtureFile("xml/msg.ui"));
}

TEST(SkinResourceTest, BuiltInArchiveOpensWithTheDefaultPassword) {
    uitest::EnsureApp();
    EXPECT_EQ(ui::loadSkinFromResource("not-the-password"), ui::SkinResult::WrongPassword);
    EXPECT_EQ(ui::loadSkinFromResource(ui::kDefaultSkinPassword, ":/zipres/none"),
              ui::SkinResult::Missing);
    ASSERT_EQ(ui::loadSkinFromResource(ui::kDefaultSkinPassword), ui::SkinResult::Ok);
    // The shipped language tables are well formed and complete for the keys
    // the start-up messages use.
    ASSERT_TRUE(ui::registerSkinLanguages());
    for (const char* key : {"tips", "confirm", "cancel", "mutex_tips", "device_connect_fail"}) {
        ui::setLanguage(ui::kLanguageEnglish);
        const QString en = ui::text(key);
        ui::setLanguage(ui::kLanguageChinese);
        const QString cn = ui::text(key);
        EXPECT_NE(en, key);
        EXPECT_NE(cn, en) << key;
    }
    ui::setLanguage(ui::kLanguageEnglish);
}

TEST(SkinPasswordSettingTest, ReadsTheSettingWithTheDefault) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("sonavi.ini");
    EXPECT_EQ(ui::skinPasswordSetting(ini), ui::kDefaultSkinPassword);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[config]\nlan=1\nskin_password=other-secret\n");
    f.close();
    EXPECT_EQ(ui::skinPasswordSetting(ini), "other-secret");
}

}  // namespace
