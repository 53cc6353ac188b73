// A language switch changes every text at once: after each switch (English,
// Chinese, Russian, English again, chosen from the option menu as a user
// does) the window shows exactly what a window opened in that language shows
// for the same unit — layout texts, texts the program formats (values,
// channel titles, versions), every combo box item, tooltips and placeholders.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>

#include "tests/text_fit/fit_fixture.h"
#include "ui/menu.h"
#include "ui/post.h"

namespace fit {
namespace {

// Every text a control shows, by control and what it is ("text",
// "item 3", "toolTip", ...).
using Texts = QMap<QString, QString>;

Texts Collect(QWidget* window) {
    Texts out;
    const QStringList& skip = SkippedControls();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        bool skipped = false;
        for (QWidget* a = w; a != nullptr && a != window; a = a->parentWidget())
            skipped = skipped || skip.contains(a->objectName());
        if (skipped || w->objectName().isEmpty() || !ShownIn(w, window)) continue;
        const QString name = w->objectName() + QLatin1Char(' ');
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                out.insert(name + QStringLiteral("item %1").arg(i), combo->itemText(i));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            out.insert(name + QStringLiteral("text"), edit->text());
            out.insert(name + QStringLiteral("placeholder"), edit->placeholderText());
        } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            out.insert(name + QStringLiteral("text"), ShownText(w));
        }
        if (!w->toolTip().isEmpty()) out.insert(name + QStringLiteral("toolTip"), w->toolTip());
    }
    out.insert(QStringLiteral("window title"), window->windowTitle());
    return out;
}

void ChooseLanguage(CMainWnd* w, const char* item) {
    auto click = std::make_unique<ui::MenuClick>();
    click->name = QString::fromLatin1(item);
    ui::post(w, WM_MENU_CLICK, 0, 0, std::move(click));
    QCoreApplication::sendPostedEvents(w);
    window_driver::WaitUntil([] { return false; }, 20);
}

class LanguageSwitch : public WindowTest {};

TEST_F(LanguageSwitch, EveryTextChangesAtOnce) {
    const struct {
        const Language& language;
        const char* menuItem;
    } steps[] = {{kChinese, "option_item_language_cn"},
                 {kRussian, "option_item_language_ru"},
                 {kEnglish, "option_item_language_en"}};
    for (const auto& prepare :
         {std::function<void(SimUnit&)>{}, std::function<void(SimUnit&)>{PrepareExtremes}}) {
        const QString state = prepare ? QStringLiteral("extremes") : QStringLiteral("read_back");
        Built switched =
            BuildWindow(Folder(state + QStringLiteral("_switched")), 96, kEnglish, prepare);
        ASSERT_TRUE(switched.wnd);
        Texts previous = Collect(switched.wnd.get());
        int step = 0;
        for (const auto& s : steps) {
            ChooseLanguage(switched.wnd.get(), s.menuItem);
            ASSERT_EQ(ui::language(), QString::fromLatin1(s.language.name));
            const Texts shown = Collect(switched.wnd.get());
            // The same unit in a window opened in that language.
            Built fresh = BuildWindow(Folder(QStringLiteral("%1_fresh_%2").arg(state).arg(step++)),
                                      96, s.language, prepare);
            ASSERT_TRUE(fresh.wnd);
            const Texts expected = Collect(fresh.wnd.get());
            fresh.wnd.reset();
            int checked = 0;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                if (!shown.contains(it.key())) continue;  // shown by one window only
                ++checked;
                const QString now = shown.value(it.key());
                EXPECT_EQ(now, it.value())
                    << it.key().toStdString() << " after switching to " << s.language.name << " ("
                    << state.toStdString() << ")"
                    << (now == previous.value(it.key()) ? ": still the previous language's text"
                                                        : "");
            }
            EXPECT_GT(checked, 500);
            previous = shown;
        }
        switched.wnd.reset();
    }
}

}  // namespace
}  // namespace fit
