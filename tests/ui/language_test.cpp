// Language texts: fallback to English, a switch re-resolving every open
// window, and the formatting of texts that are formats.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "tests/ui/ui_test_env.h"
#include "ui/language.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace {

class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override { uitest::UseFixtureSkin(); }
    void TearDown() override { ui::setLanguage(ui::kLanguageEnglish); }
};

TEST_F(LanguageTest, MissingKeysFallBackToEnglishNeverToTheWrittenKey) {
    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(ui::text("tips"), QString::fromUtf8("提示"));
    EXPECT_EQ(ui::text("only_en"), "Only English");  // absent from the Chinese table
    EXPECT_EQ(ui::resolve("[${tips}|${confirm}]"), QString::fromUtf8("[提示|确定]"));

    ui::setLanguage("ru");  // no table: English
    EXPECT_EQ(ui::language(), "ru");
    EXPECT_EQ(ui::text("tips"), "Tips");
    EXPECT_EQ(ui::resolve("${tips}!"), "Tips!");

    // A key no table knows shows bare, and unterminated markers stay text.
    EXPECT_EQ(ui::resolve("${no_such_key}"), "no_such_key");
    EXPECT_EQ(ui::resolve("50% ${tips"), "50% ${tips");
    EXPECT_FALSE(ui::registerLanguage("broken", "<language><text key='a'>x</language>"));
}

TEST_F(LanguageTest, SwitchReResolvesEveryTextOfEveryOpenWindow) {
    ui::Window window("TestWnd");
    ASSERT_TRUE(window.loadLayout("XML_TEST_MAIN"));
    ui::PopupMenu* menu = window.createMenu("xml/test_menu.ui");
    ASSERT_NE(menu, nullptr);
    auto* tips = window.find<QLabel>("label_tips");
    auto* byCode = window.find<QLabel>("label_userdata");
    auto* button = window.find<QPushButton>("btn_plain");
    auto* combo = window.find<QComboBox>("hp_type");
    ASSERT_TRUE(tips && byCode && button && combo);

    // Written forms are resolved at load.
    EXPECT_EQ(tips->text(), "Tips");
    EXPECT_EQ(tips->toolTip(), "Help");
    EXPECT_EQ(window.windowTitle(), "Main");
    EXPECT_EQ(combo->itemText(1), "Linkwitz-Riley");
    EXPECT_EQ(menu->item("item_about")->text(), "About");
    EXPECT_EQ(menu->item("item_language")->text(), "Language");

    ui::setText(byCode, "${cancel}");  // a key set by code is kept too
    ui::setText(button, "typed 42");   // plain text replaces the layout's key
    ui::Window other("OtherWnd");      // a second open window
    ASSERT_TRUE(other.loadLayout("XML_MSG"));

    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(tips->text(), QString::fromUtf8("提示"));
    EXPECT_EQ(tips->toolTip(), QString::fromUtf8("帮助"));
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("主窗口"));
    EXPECT_EQ(combo->itemText(1), QString::fromUtf8("林克维茨"));
    EXPECT_EQ(menu->item("item_about")->text(), QString::fromUtf8("关于"));
    EXPECT_EQ(menu->item("item_language")->text(), QString::fromUtf8("语言"));
    EXPECT_EQ(byCode->text(), QString::fromUtf8("取消"));
    EXPECT_EQ(button->text(), "typed 42");
    EXPECT_EQ(window.find<QLabel>("label_only_en")->text(), "Only English");
    EXPECT_EQ(other.find<QPushButton>("confirm_btn")->text(), QString::fromUtf8("确定"));

    ui::setLanguage(ui::kLanguageEnglish);
    EXPECT_EQ(tips->text(), "Tips");
    EXPECT_EQ(byCode->text(), "Cancel");
    EXPECT_EQ(combo->itemText(1), "Linkwitz-Riley");
}

TEST(FormatTextTest, FormatsLikePrintfWithoutReadingBeyondItsArguments) {
    const struct {
        const char* format;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"%s v%d.%d", {"Built-in", 1, 20}, "Built-in v1.20"},
        {"%d Hz %s Q %.1f dB", {1000, "1.41", 3.0}, "1000 Hz 1.41 Q 3.0 dB"},
        {"%0.2f", {1.414}, "1.41"},
        {"[%02d:%02d:%02d.%03d]", {4, 3, 7, 125}, "[04:03:07.125]"},
        {"%d%%", {50}, "50%"},
        {"%x/%X/%o", {255, 255, 8}, "ff/FF/10"},
        {"%5s|%-5s|%.2s", {"ab", "cd", "xyz"}, "   ab|cd   |xy"},
        {"%ld %lu %c", {-3, 3, "k"}, "-3 3 k"},
        {"%s and %d and %s", {"one"}, "one and  and "},  // missing arguments
        {"%q %", {1}, "%q %"},                           // not conversions
        {"%d", {"not a number"}, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::formatText(c.format, c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST_F(LanguageTest, TranslatedFormatsFormatTheirOwnWay) {
    ui::setLanguage(ui::kLanguageChinese);
    EXPECT_EQ(ui::formatText(ui::resolve("${fmt}"), {"A", 1, 20}),
              QString::fromUtf8("A 版本 1.20"));
}

}  // namespace
