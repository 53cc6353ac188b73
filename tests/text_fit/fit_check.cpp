#include "tests/text_fit/fit_check.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <cmath>

namespace fit {
namespace {

// QLineEdit keeps this much room between its contents rectangle and the text
// on each side (QLineEditPrivate::horizontalMargin).
constexpr int kLineEditInnerMargin = 2;

// The style option a control paints with (initStyleOption is protected).
template <class W, class O>
void InitOption(const W* w, O* option) {
    struct Access : W {
        static void Init(const W* w, O* o) { (w->*(&Access::initStyleOption))(o); }
    };
    Access::Init(w, option);
}

int Ceil(qreal v) {
    return static_cast<int>(std::ceil(v - 0.01));  // measurement noise of the layout
}

QString Size(int w, int h) {
    return QStringLiteral("%1 x %2 px").arg(w).arg(h);
}

QString Missing(int needW, int needH, const QRect& has) {
    if (needW <= has.width() && needH <= has.height()) return {};
    return QStringLiteral("does not fit: needs %1, has %2")
        .arg(Size(needW, needH), Size(has.width(), has.height()));
}

// "&&" shows one "&"; a single "&" marks the mnemonic and is not shown.
QString WithoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Width and height of a text of one or more lines.
QSize TextSize(const QWidget* control, const QString& text) {
    int w = 0;
    int h = 0;
    for (const QString& line : text.split(u'\n')) {
        const QSizeF s = LineSize(control, line);
        w = std::max(w, Ceil(s.width()));
        h += Ceil(s.height());
    }
    return {w, h};
}

QString CheckLabel(const QLabel* label, const QString& text) {
    QRect cr = label->contentsRect();
    const int m = label->margin();
    cr.adjust(m, m, -m, -m);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        const Qt::Alignment a = label->alignment();
        if (a & Qt::AlignLeft) cr.setLeft(cr.left() + indent);
        if (a & Qt::AlignRight) cr.setRight(cr.right() - indent);
        if (a & Qt::AlignTop) cr.setTop(cr.top() + indent);
        if (a & Qt::AlignBottom) cr.setBottom(cr.bottom() - indent);
    }
    if (label->wordWrap()) {
        const QRect need =
            label->fontMetrics().boundingRect(cr, int(label->alignment()) | Qt::TextWordWrap, text);
        return Missing(need.width(), need.height(), cr);
    }
    const QSize need = TextSize(label, text);
    return Missing(need.width(), need.height(), cr);
}

QString CheckPushButton(const QPushButton* button, const QString& text) {
    QStyleOptionButton opt;
    InitOption(button, &opt);
    const QRect r = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    QSize need = TextSize(button, WithoutMnemonic(text));
    if (!button->icon().isNull()) {
        need.rwidth() += button->iconSize().width() + 4;  // QCommonStyle's icon spacing
        need.setHeight(std::max(need.height(), button->iconSize().height()));
    }
    return Missing(need.width(), need.height(), r);
}

QString CheckCheckable(const QAbstractButton* button, const QString& text) {
    QStyleOptionButton opt;
    QStyle::SubElement contents = QStyle::SE_CheckBoxContents;
    if (auto* check = qobject_cast<const QCheckBox*>(button)) {
        InitOption(check, &opt);
    } else if (auto* radio = qobject_cast<const QRadioButton*>(button)) {
        InitOption(radio, &opt);
        contents = QStyle::SE_RadioButtonContents;
    }
    const QRect r = button->style()->subElementRect(contents, &opt, button);
    const QSize need = TextSize(button, WithoutMnemonic(text));
    return Missing(need.width(), need.height(), r);
}

QString CheckLineEdit(const QLineEdit* edit, const QString& text, bool placeholder) {
    QStyleOptionFrame opt;
    InitOption(edit, &opt);
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    r = r.marginsRemoved(edit->textMargins());
    // As QLineEdit::paintEvent decides whether the text is shown whole or
    // scrolled to the cursor (which hides its start, such as a minus sign).
    const QFontMetrics fm = edit->fontMetrics();
    const QRect line = r.adjusted(kLineEditInnerMargin, 0, -kLineEditInnerMargin, 0);
    const QSizeF natural = LineSize(edit, text);
    // Qt 6 shows the text from its start when its natural width plus one
    // pixel fits the line; the placeholder is elided instead of scrolled.
    const int needW = qRound(natural.width()) + (placeholder ? 0 : 1);
    const int needH =
        std::max({fm.height(), fm.boundingRect(text).height(), Ceil(natural.height())});
    return Missing(needW, needH, line);
}

QString CheckComboText(const QComboBox* combo, const QString& text) {
    QStyleOptionComboBox opt;
    InitOption(combo, &opt);
    opt.currentText = text;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                       QStyle::SC_ComboBoxEditField, combo);
    QSize need = TextSize(combo, text);
    return Missing(need.width(), need.height(), field);
}

}  // namespace

QString Misfit::Describe(const QString& context) const {
    return QStringLiteral("%1 / %2: \"%3\" %4 [%5]").arg(window, control, text, detail, context);
}

QSizeF LineSize(const QWidget* control, const QString& text) {
    QTextLayout layout(text, control->font(), const_cast<QWidget*>(control));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return {0, qreal(QFontMetrics(control->font()).height())};
    }
    line.setLineWidth(1e6);
    layout.endLayout();
    return {line.naturalTextWidth(), line.ascent() + line.descent()};
}

QString ShownText(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->pixmap().isNull() || label->textFormat() == Qt::RichText) return {};
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    return {};
}

QString CheckText(const QWidget* control, const QString& text) {
    if (text.isEmpty()) return {};
    if (auto* label = qobject_cast<const QLabel*>(control)) return CheckLabel(label, text);
    if (auto* push = qobject_cast<const QPushButton*>(control)) return CheckPushButton(push, text);
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return CheckCheckable(static_cast<const QAbstractButton*>(control), text);
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return CheckLineEdit(edit, text, edit->text().isEmpty() && text == edit->placeholderText());
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return CheckComboText(combo, text);
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        const QSize need = TextSize(button, WithoutMnemonic(text));
        return Missing(need.width(), need.height(), button->contentsRect());
    }
    return {};
}

QString CheckInsideAncestors(const QWidget* control, const QWidget* top) {
    for (const QWidget* a = control->parentWidget(); a != nullptr; a = a->parentWidget()) {
        const QRect inA(control->mapTo(a, QPoint(0, 0)), control->size());
        if (!a->rect().contains(inA)) {
            return QStringLiteral("is cut off by %1: at (%2, %3) %4 inside %5")
                .arg(a->objectName().isEmpty() ? QString::fromLatin1(a->metaObject()->className())
                                               : a->objectName())
                .arg(inA.x())
                .arg(inA.y())
                .arg(Size(inA.width(), inA.height()), Size(a->width(), a->height()));
        }
        if (a == top || a->isWindow()) break;
    }
    return {};
}

namespace {

double Luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QString CheckLegible(QWidget* control, double minimum) {
    auto* button = qobject_cast<QPushButton*>(control);
    if (button == nullptr || button->text().isEmpty() || !button->icon().isNull()) return {};
    QStyleOptionButton opt;
    InitOption(button, &opt);
    const QRect r = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button) &
                    button->rect();
    if (r.isEmpty()) return {};
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.width() / qreal(std::max(1, button->width()));
    const QRect area(QPoint(int(r.left() * ratio), int(r.top() * ratio)),
                     QPoint(int(r.right() * ratio), int(r.bottom() * ratio)));
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast(it.key(), background));
    if (best >= minimum) return {};
    return QStringLiteral(
               "is hard to read: contrast %1 : 1 with its background, at least %2 : 1 needed")
        .arg(best, 0, 'f', 2)
        .arg(minimum, 0, 'f', 1);
}

QString CheckIndicator(const QWidget* control) {
    QStyleOptionButton opt;
    QStyle::SubElement element;
    if (auto* check = qobject_cast<const QCheckBox*>(control)) {
        InitOption(check, &opt);
        element = QStyle::SE_CheckBoxIndicator;
    } else if (auto* radio = qobject_cast<const QRadioButton*>(control)) {
        InitOption(radio, &opt);
        element = QStyle::SE_RadioButtonIndicator;
    } else {
        return {};
    }
    const QRect indicator = control->style()->subElementRect(element, &opt, control);
    // The indicator as the style sheet sizes it (width, height and border).
    QRect drawn = indicator;
    const QStyle::PixelMetric wm = element == QStyle::SE_CheckBoxIndicator
                                       ? QStyle::PM_IndicatorWidth
                                       : QStyle::PM_ExclusiveIndicatorWidth;
    const QStyle::PixelMetric hm = element == QStyle::SE_CheckBoxIndicator
                                       ? QStyle::PM_IndicatorHeight
                                       : QStyle::PM_ExclusiveIndicatorHeight;
    drawn.setSize(drawn.size().expandedTo(QSize(control->style()->pixelMetric(wm, &opt, control),
                                                control->style()->pixelMetric(hm, &opt, control))));
    if (control->rect().contains(drawn)) return {};
    return QStringLiteral("has its indicator %1 at (%2, %3) outside the control's %4")
        .arg(Size(drawn.width(), drawn.height()))
        .arg(drawn.x())
        .arg(drawn.y())
        .arg(Size(control->width(), control->height()));
}

bool ShownIn(const QWidget* control, const QWidget* top) {
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        if (w->isHidden()) return false;
        if (w == top) break;
    }
    return true;
}

std::vector<Misfit> CheckTree(QWidget* root, const QString& windowName,
                              const Alternatives& alternatives, const QStringList& skip) {
    std::vector<Misfit> out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    const auto skipped = [&](const QWidget* w) {
        for (const QWidget* a = w; a != nullptr && a != root->parentWidget(); a = a->parentWidget())
            if (skip.contains(a->objectName())) return true;
        return false;
    };
    for (QWidget* w : widgets) {
        if (!ShownIn(w, root) || skipped(w)) continue;
        // Popups (a combo box's list) are windows of their own.
        if (w != root && w->window() != root->window()) continue;
        w->ensurePolished();
        const QString name = w->objectName();
        QStringList texts;
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            auto* view = qobject_cast<QListView*>(combo->view());
            for (int i = 0; i < combo->count(); ++i)
                if (view == nullptr || !view->isRowHidden(i)) texts << combo->itemText(i);
        } else {
            texts << ShownText(w);
        }
        if (alternatives) texts << alternatives(w);
        texts.removeDuplicates();
        const bool isTextControl = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                   qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
        bool any = false;
        for (const QString& text : texts) {
            if (text.isEmpty()) continue;
            any = true;
            const QString missing = CheckText(w, text);
            if (!missing.isEmpty()) out.push_back({windowName, name, text, missing});
        }
        if (const QString legible = CheckLegible(w); !legible.isEmpty())
            out.push_back({windowName, name, ShownText(w), legible});
        if (const QString ind = CheckIndicator(w); !ind.isEmpty())
            out.push_back({windowName, name, QString(), ind});
        if (isTextControl && (any || qobject_cast<QCheckBox*>(w))) {
            const QString cut = CheckInsideAncestors(w, root);
            if (!cut.isEmpty()) out.push_back({windowName, name, texts.value(0), cut});
        }
    }
    return out;
}

std::vector<Misfit> CheckMenu(QMenu* menu, const QString& menuName) {
    std::vector<Misfit> out;
    menu->ensurePolished();
    menu->adjustSize();
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QRect row = menu->actionGeometry(action);
        const QString text = WithoutMnemonic(action->text());
        const QFontMetrics fm(action->font().resolve(menu->font()));
        const int need = fm.horizontalAdvance(text);
        if (row.width() < need || row.height() < fm.height())
            out.push_back({menuName, action->objectName(), text,
                           QStringLiteral("does not fit: needs %1, row has %2")
                               .arg(Size(need, fm.height()), Size(row.width(), row.height()))});
        if (QMenu* sub = action->menu()) {
            auto more = CheckMenu(sub, menuName + '/' + sub->objectName());
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

}  // namespace fit
