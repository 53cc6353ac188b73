#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/settings.h"

namespace {

class SettingsPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitProgramIdentity();
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        savedCwd_ = QDir::currentPath();
        ASSERT_TRUE(tmp_.isValid());
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", savedConfigHome_);
        QDir::setCurrent(savedCwd_);
    }
    QTemporaryDir tmp_;
    QByteArray savedConfigHome_;
    QString savedCwd_;
};

TEST_F(SettingsPathTest, LivesInTheApplicationConfigFolder) {
    qputenv("XDG_CONFIG_HOME", tmp_.path().toUtf8());
    const QString path = SettingsPath();
    EXPECT_EQ(path, tmp_.path() + "/Corvel/corvel-dsp/sonavi.ini");
    EXPECT_TRUE(QDir(tmp_.path() + "/Corvel/corvel-dsp").exists());
}

TEST_F(SettingsPathTest, FallsBackToTheCurrentDirectory) {
    // A config home that is a plain file cannot hold the folder.
    QFile blocker(tmp_.path() + "/not-a-dir");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    QDir::setCurrent(tmp_.path());
    EXPECT_EQ(SettingsPath(), QDir::currentPath() + "/sonavi.ini");
}

}  // namespace
