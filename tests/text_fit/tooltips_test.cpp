// Tooltips in every language on the controls whose purpose their face does
// not say: the speaker map, the routing boxes, the link, lock, bridge and
// reset controls, and every button that shows a symbol or no text at all.
#include <QAbstractButton>
#include <QRegularExpression>

#include "panels/dialogs.h"
#include "tests/text_fit/fit_fixture.h"

namespace fit {
namespace {

// Named controls that need a tooltip whatever they show.
QStringList NamedControls() {
    QStringList names;
    for (int n = 1; n <= 24; ++n)
        names << QStringLiteral("speaker_%1").arg(n) << QStringLiteral("spk_delay_%1").arg(n);
    for (int o = 0; o < kOutputChannels; ++o) {
        for (int in = 0; in < 6; ++in) names << QStringLiteral("option_ch_in%1_%2").arg(in).arg(o);
        names << QStringLiteral("ch_synchronize_%1").arg(o)
              << QStringLiteral("delay_link_%1").arg(o);
    }
    for (int p = 0; p < kBridgePairs; ++p)
        names << QStringLiteral("ch_bridge_%1").arg(p)
              << QStringLiteral("bridge_checkbox_%1").arg(p);
    names << QStringLiteral("btn_link_output") << QStringLiteral("btn_lock_output")
          << QStringLiteral("btn_reset_link") << QStringLiteral("btn_reset_output");
    return names;
}

// A button whose face is a symbol, a single letter or a picture: no two
// letters in a row ("M", "Ø", "0°", "✕", "静", or nothing).
bool ShowsASymbol(const QAbstractButton* b) {
    static const QRegularExpression kWord(QStringLiteral("\\p{L}{2}"));
    return !b->text().contains(kWord);
}

// What a tooltip must not be: empty, an unresolved "${key}" or a bare key.
QString WhatIsWrong(const QString& tip) {
    static const QRegularExpression kBareKey(QStringLiteral("\\b[a-z0-9]+(?:_[a-z0-9]+)+\\b"));
    if (tip.trimmed().isEmpty()) return QStringLiteral("no tooltip");
    if (tip.contains(QLatin1String("${"))) return QStringLiteral("unresolved: ") + tip;
    if (tip.contains(kBareKey)) return QStringLiteral("a key without a text: ") + tip;
    return {};
}

class Tooltips : public WindowTest {};

TEST_F(Tooltips, EveryUnlabelledControlExplainsItselfInEachLanguage) {
    QHash<QString, QString> english;  // control -> its English tooltip
    for (const Language& language : AllLanguages()) {
        Built b = BuildWindow(Folder(QString::fromLatin1(language.name)), 96, language);
        ASSERT_TRUE(b.wnd);
        QStringList names = NamedControls();
        for (auto* button : b.wnd->findChildren<QAbstractButton*>())
            if (ShowsASymbol(button) && !names.contains(button->objectName()))
                names << button->objectName();
        ASSERT_GT(names.size(), 150);
        for (const QString& name : names) {
            QWidget* w = b.wnd->find<QWidget>(name);
            ASSERT_NE(w, nullptr) << name.toStdString();
            const QString tip = w->toolTip();
            const QString wrong = WhatIsWrong(tip);
            EXPECT_TRUE(wrong.isEmpty())
                << name.toStdString() << " [" << language.name << "]: " << wrong.toStdString();
            if (language.setting == kEnglish.setting) {
                english.insert(name, tip);
            } else if (!tip.isEmpty()) {
                EXPECT_NE(tip, english.value(name))
                    << name.toStdString() << " [" << language.name << "] is not translated";
            }
        }
        // The speaker map names each position.
        EXPECT_TRUE(b.wnd->find<QWidget>(QStringLiteral("speaker_1"))
                        ->toolTip()
                        .startsWith(ui::text(QStringLiteral("front_left_tweeter"))));
        EXPECT_TRUE(b.wnd->find<QWidget>(QStringLiteral("spk_delay_24"))
                        ->toolTip()
                        .startsWith(ui::text(QStringLiteral("subwoofer_freq"))));
        b.wnd.reset();

        // The dialogs' close buttons (a cross).
        CMsgWnd msg;
        CMsgCheckBoxWnd check;
        QString name;
        CNameMsgWnd entry(&name, 8);
        CAboutWnd about(AboutVersion{});
        CLoadingWnd busy;
        for (ui::Window* d :
             std::initializer_list<ui::Window*>{&msg, &check, &entry, &about, &busy}) {
            auto* close = d->find<QAbstractButton>(QStringLiteral("closebtn"));
            ASSERT_NE(close, nullptr) << d->kind().toStdString();
            EXPECT_TRUE(ShowsASymbol(close));
            const QString wrong = WhatIsWrong(close->toolTip());
            EXPECT_TRUE(wrong.isEmpty()) << d->kind().toStdString() << " closebtn ["
                                         << language.name << "]: " << wrong.toStdString();
        }
    }
}

}  // namespace
}  // namespace fit
