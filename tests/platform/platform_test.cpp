// Platform glue: display scale choice and application, the unit's device
// name, the language setting and the single-instance lock.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/platform/device_monitor.h"
#include "app/platform/display_scale.h"
#include "app/platform/language_setting.h"
#include "app/platform/single_instance.h"
#include "base/log.h"

namespace {

// Creates the QApplication that the widget tests need, once per process, and never deletes it.
// argc and argv are static because QApplication keeps referring to them for as long as it exists.
void EnsureApp() {
    if (QApplication::instance() != nullptr) return;
    // The offscreen platform lets the widget tests run without a display. A platform already
    // chosen in the environment is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// --- display scale ---------------------------------------------------------------------

TEST(ChooseScale, MainScreenSizes) {
    // Each case sits beside a step of the choice: 1600x900 gives 120 but 1599x900 gives 96,
    // 3840x2160 gives 288 but 3839x2160 gives 192, and 1280x720 gives 96 but 1280x700 gives 77. A
    // wide 2560x1080 screen stays at 144, like 1920x1080.
    const struct {
        int w, h, value;
    } cases[] = {
        {1920, 1080, 144}, {1366, 768, 96}, {1280, 700, 77},   {1280, 720, 96},
        {1600, 900, 120},  {1599, 900, 96}, {2560, 1440, 192}, {3840, 2160, 288},
        {3839, 2160, 192}, {1024, 768, 77}, {2560, 1080, 144}, {800, 600, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Only the main screen is given here, so the list of other monitors is empty.
        EXPECT_EQ(ChooseScale(Screens{{0, 0, c.w, c.h}, {}}), c.value);
    }
}

TEST(ChooseScale, TheWidestMonitorDecidesAndLogsItsChoice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath("save.log");
    // ChooseScale logs its choice, so the log goes to a file of its own in the temporary folder.
    // That file is closed before it is read back.
    ASSERT_TRUE(LogOpen(logPath.toStdString()));
    // A wider monitor right of a laptop screen; a narrower one above it.
    Screens screens{{0, 0, 1366, 768}, {{1366, 0, 3286, 1080}, {0, -900, 1600, 0}}};
    // The monitor right of the laptop spans 1366 to 3286, which is 1920 wide. That is wider than
    // the 1366 of the main screen and the 1600 of the monitor above, so it sets the scale: 144, as
    // for a 1920x1080 screen.
    EXPECT_EQ(ChooseScale(screens), 144);
    // A tie keeps the first: the main screen.
    EXPECT_EQ(ChooseScale(Screens{{0, 0, 1920, 1080}, {{1920, 0, 3840, 768}}}), 144);
    LogClose();
    const QString log = QString::fromUtf8([&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // Each message is matched from the closing bracket to the newline, so the test holds whatever
    // the log writes before the message.
    EXPECT_TRUE(log.contains("] m_MainScreen (0,0,1366,768)\n"));
    // Sorted by left edge: the monitor above comes first.
    const auto above = log.indexOf("] m_VirtualScreen (0,-900,1600,0)\n");
    const auto right = log.indexOf("] m_VirtualScreen (1366,0,3286,1080)\n");
    EXPECT_GE(above, 0);
    EXPECT_GT(right, above);
    // The chosen monitor's line shows the third and fourth values of its rectangle, 3286 x 1080.
    // In the tie, the second monitor is also 1920 wide (3840 minus 1920), and the main screen's
    // 1920 x 1080 line shows that the main screen was kept.
    EXPECT_TRUE(log.contains("] screen size 3286 x 1080\n"));
    EXPECT_TRUE(log.contains("] DPI 144\n"));
    EXPECT_TRUE(log.contains("] screen size 1920 x 1080\n"));
}

TEST(ApplyScale, ControlsFollowTheValueAndTheWindowTheRatio) {
    EnsureApp();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* label = new QLabel(QStringLiteral("x"), &window);
    label->setFixedSize(100, 20);
    QFont font = label->font();
    font.setPointSizeF(10);
    label->setFont(font);
    layout->addWidget(label);
    window.resize(400, 200);

    // A window that was never scaled reports 96. ApplyScale returns the scale that was in force
    // before the call.
    EXPECT_EQ(CurrentScale(&window), 96);
    // Going from 96 to 144 is a factor of 1.5: the 100x20 label becomes 150x30, its 10-point font
    // becomes 15, the 10-pixel margins become 15 and the 400x200 window becomes 600x300.
    EXPECT_EQ(ApplyScale(&window, 144), 96);
    EXPECT_EQ(label->minimumSize(), QSize(150, 30));
    EXPECT_EQ(label->maximumSize(), QSize(150, 30));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 15.0);
    EXPECT_EQ(layout->contentsMargins(), QMargins(15, 15, 15, 15));
    EXPECT_EQ(window.size(), QSize(600, 300));
    EXPECT_EQ(CurrentScale(&window), 144);

    // From 144 to 120: controls from their own sizes, the window by 120/144.
    EXPECT_EQ(ApplyScale(&window, 120), 144);
    // 125x25 is the 100x20 label times 120/96, and 500x250 is the 600x300 window times 120/144.
    EXPECT_EQ(label->minimumSize(), QSize(125, 25));
    EXPECT_EQ(window.size(), QSize(500, 250));
    // Back at 96, the label, its font and the window all return to their first sizes, so the two
    // scalings before leave no drift.
    EXPECT_EQ(ApplyScale(&window, 96), 120);
    EXPECT_EQ(label->minimumSize(), QSize(100, 20));
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 10.0);
    EXPECT_EQ(window.size(), QSize(400, 200));
}

// --- device names --------------------------------------------------------------------------

TEST(DeviceName, OnlyTheUnitMatches) {
    const struct {
        QString name;
        bool unit;
    } cases[] = {
        {MakeDeviceName(0x0483, 0x5750, "hidraw3"), true},
        {MakeDeviceName(0x0483, 0x5740, "hidraw3"), false},
        {MakeDeviceName(0x0484, 0x5750, "hidraw3"), false},
        {QStringLiteral("\\\\?\\HID#VID_0483&PID_5750&MI_00#7&1a2b"), true},
        {QStringLiteral("\\\\?\\hid#vid_0483&pid_5750"),
         false},  // "HID" is compared case-sensitively
        {QStringLiteral("USB#VID_0483&PID_5750"), false},
        {QString(), false},
    };
    // Only vendor 0483 with product 5750 counts as the unit. This holds both for a name built by
    // MakeDeviceName and for the HID#VID_&PID_ form with further parts after it. A USB# prefix or
    // an empty name does not match.
    for (const auto& c : cases) EXPECT_EQ(IsUnitDeviceName(c.name), c.unit) << c.name.toStdString();
    // Each id is written as four lowercase hex digits, so 0xABCD appears as abcd.
    EXPECT_EQ(MakeDeviceName(0xABCD, 0x12EF, "hidraw0"),
              QStringLiteral("HID#VID_abcd&PID_12ef#hidraw0"));
}

TEST(DeviceName, IdsFromTheSysfsPath) {
    // ParseHidIds finds the bus:vendor:product.instance folder of a hidraw path, such as
    // 0003:0483:5750.0004, and reads the two middle fields as hex. Upper-case digits work too:
    // 1A2B gives 0x1a2b.
    unsigned vid = 0, pid = 0;
    EXPECT_TRUE(
        ParseHidIds("/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/"
                    "0003:0483:5750.0004/hidraw/hidraw3",
                    &vid, &pid));
    EXPECT_EQ(vid, 0x0483u);
    EXPECT_EQ(pid, 0x5750u);
    EXPECT_TRUE(
        ParseHidIds("/devices/virtual/misc/uhid/0003:1A2B:00FF.000A/hidraw/hidraw1", &vid, &pid));
    EXPECT_EQ(vid, 0x1a2bu);
    EXPECT_EQ(pid, 0x00ffu);
    // A path without such a folder gives false, whether it is a virtual hidraw node or a path that
    // stops above the HID device.
    EXPECT_FALSE(ParseHidIds("/sys/devices/virtual/hidraw/hidraw9", &vid, &pid));
    EXPECT_FALSE(ParseHidIds("/sys/devices/pci0000:00/0000:00:14.0", &vid, &pid));
}

// --- language setting ---------------------------------------------------------------------

class LanguageSettingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Ini names the file last written by WriteFile. Before the first write it names sonavi.ini,
    // which no test creates, so it stands for an absent file.
    QString Ini() const { return dir_.filePath(name_); }
    // Each file content under a name of its own: QSettings keeps what it read
    // of a file until the file's time stamp or size change.
    void WriteFile(const QByteArray& text) {
        // ++files_ gives sonavi_1.ini, sonavi_2.ini and so on within one test.
        name_ = QStringLiteral("sonavi_%1.ini").arg(++files_);
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray FileText() const {
        QFile f(Ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
    QString name_ = QStringLiteral("sonavi.ini");
    int files_ = 0;
};

// A missing file, a [config] section without lan and a lan that is not a number all read as 0.
// LanguageForSetting maps 0 to "en".
TEST_F(LanguageSettingTest, AbsentFileOrKeyReadsEnglish) {
    EXPECT_EQ(ReadLanguageSetting(Ini()), 0);
    EXPECT_FALSE(QFile::exists(Ini()));  // reading writes nothing
    WriteFile("[config]\nmem_addr=16\n");
    EXPECT_EQ(ReadLanguageSetting(Ini()), 0);
    WriteFile("[config]\nlan=abc\n");
    EXPECT_EQ(ReadLanguageSetting(Ini()), 0);
}

// Values are returned as stored, even 7, for which LanguageForSetting gives an empty name. CRLF
// line ends read like LF, and a lan outside [config] is not seen.
TEST_F(LanguageSettingTest, StoredValuesAsTheyStand) {
    const struct {
        const char* file;
        int value;
        const char* language;
    } cases[] = {{"[config]\nlan=1\n", 1, "cn_zh"},
                 {"[config]\r\nlan=2\r\n", 2, "ru"},
                 {"[config]\nlan=0\n", 0, "en"},
                 {"[config]\nlan=7\n", 7, ""},
                 {"[other]\nlan=1\n", 0, "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file);
        EXPECT_EQ(ReadLanguageSetting(Ini()), c.value);
        EXPECT_EQ(LanguageForSetting(c.value), QString::fromUtf8(c.language));
    }
}

TEST_F(LanguageSettingTest, WritesTheValueAsTextAndKeepsOtherKeys) {
    WriteFile("[config]\nlan=7\nmem_addr=4660\n");
    // Writing replaces the stored 7 with 1 and leaves mem_addr in the file.
    EXPECT_TRUE(WriteLanguageSetting(Ini(), 1));
    EXPECT_EQ(ReadLanguageSetting(Ini()), 1);
    const QByteArray text = FileText();
    EXPECT_TRUE(text.contains("[config]")) << text.constData();
    EXPECT_TRUE(text.contains("lan=1")) << text.constData();
    EXPECT_TRUE(text.contains("mem_addr=4660")) << text.constData();

    // Only 0 to 2 are written. 7 and -1 return false and leave the stored 1 in place.
    EXPECT_FALSE(WriteLanguageSetting(Ini(), 7));
    EXPECT_FALSE(WriteLanguageSetting(Ini(), -1));
    EXPECT_EQ(ReadLanguageSetting(Ini()), 1);
    EXPECT_TRUE(WriteLanguageSetting(Ini(), 2));
    EXPECT_EQ(ReadLanguageSetting(Ini()), 2);
}

TEST(LanguageNames, RoundTrip) {
    // The three settings map to names and back to themselves. An unknown or empty name gives -1.
    for (int v = 0; v <= 2; ++v) EXPECT_EQ(SettingForLanguage(LanguageForSetting(v)), v);
    EXPECT_EQ(SettingForLanguage("de"), -1);
    EXPECT_EQ(SettingForLanguage(""), -1);
}

// --- single instance -------------------------------------------------------------------------

// Runs `body` in a child process; its exit status.
template <class F>
int InChild(F body) {
    // The child leaves through _exit, so no atexit handlers run in it. The parent waits and
    // returns the child's exit code, or -1 if the child ended another way, such as by a signal.
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, NamedAfterTheModel) {
    EXPECT_EQ(SingleInstanceName(), QStringLiteral("SONAVI4TO8_VELDORAN-6.8"));
    QTemporaryDir dir;
    // The lock file sits in the folder given to SingleInstance and is named SingleInstanceName
    // with .lock added.
    EXPECT_TRUE(SingleInstance(dir.path()).LockPath().endsWith("/SONAVI4TO8_VELDORAN-6.8.lock"));
}

TEST(SingleInstance, SecondHolderFailsWhileTheFirstLives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<SingleInstance>(dir.path());
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Acquire());  // again: still ours

    SingleInstance second(dir.path());
    // A second object is refused even within the same process while the first one holds the lock.
    EXPECT_FALSE(second.Acquire());
    // Another process is refused too.
    EXPECT_EQ(InChild([&] { return SingleInstance(dir.path()).Acquire() ? 1 : 0; }), 0);

    // Destroying the first holder releases the lock, so the second holder's next Acquire succeeds.
    first.reset();  // the first copy ends
    EXPECT_TRUE(second.Acquire());
    EXPECT_TRUE(second.Held());
}

TEST(SingleInstance, LockOfADeadProcessIsTakenOver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The child takes the lock and dies without releasing it.
    EXPECT_EQ(InChild([&] {
                  // The holder is made with new and never deleted, so no destructor runs before
                  // _exit to release the lock. Only the end of the process ends the hold.
                  auto* held = new SingleInstance(dir.path());
                  return held->Acquire() ? 1 : 0;
              }),
              1);
    // The dead child leaves the lock file behind, yet the next Acquire succeeds, so a leftover
    // file alone does not block a new holder.
    EXPECT_TRUE(QFile::exists(SingleInstance(dir.path()).LockPath()));
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.Acquire());
}

}  // namespace
