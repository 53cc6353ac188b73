/*
 * Sets up what every UI test shares. EnsureApp creates one process-wide QApplication, which
 * defaults to the offscreen platform. Pack runs the external skin packer with the password in
 * CORVEL_SKIN_PASSWORD, then reads the archive back from a temporary directory. UseFixtureSkin
 * ties these together: it loads the packed fixture skin and selects English.
 */
#include "tests/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "ui/language.h"
#include "ui/skin.h"

namespace uitest {

std::atomic<int> CountedRecord::live{0};

void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are static to outlive this call.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
}

QByteArray Pack(const QString& folder, const std::string& password) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString out = dir.filePath("skin.zip");
    // Paths of the build tree hold no single quotes.
    const std::string command = "CORVEL_SKIN_PASSWORD='" + password + "' '" CORVEL_SKINPACK "' '" +
                                folder.toStdString() + "' '" + out.toStdString() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void UseFixtureSkin() {
    EnsureApp();
    // The function-local static packs only on the first call, and later tests reuse the bytes. A
    // failed pack stays empty, so every later call fails the assertion below.
    static const QByteArray archive = Pack(QString::fromUtf8(CORVEL_UI_FIXTURES), kFixturePassword);
    ASSERT_FALSE(archive.isEmpty());
    ASSERT_EQ(ui::loadSkin(archive, kFixturePassword), ui::SkinResult::Ok);
    ASSERT_TRUE(ui::registerSkinLanguages());
    ui::setLanguage(ui::kLanguageEnglish);
}

}  // namespace uitest
