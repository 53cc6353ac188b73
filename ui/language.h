#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <initializer_list>

class QAction;
class QComboBox;
class QObject;
class QWidget;

// Language texts. Every visible text is written "${key}" in layouts and code
// and resolved through the current language's table. The written form stays
// on the control (or menu item) so that a language switch re-resolves every
// text of every open window. A key missing from the current table is taken
// from English; a key missing from English too shows as the bare key (and is
// logged), never as "${key}".
namespace ui {

inline constexpr const char* kLanguageEnglish = "en";
inline constexpr const char* kLanguageChinese = "cn_zh";
inline constexpr const char* kLanguageRussian = "ru";

// Table format:
//   <language name="en"><text key="tips">Tips</text>...</language>
// False (and a log line) when the XML cannot be read; the old table stays.
bool registerLanguage(const QString& name, const QByteArray& xml);
// "en" from lan/lan_en.xml and "cn_zh" from lan/lan_cn.xml of the skin (false
// when either is missing or unreadable), and "ru" from lan/lan_ru.xml when the
// skin has it (false when it is unreadable).
bool registerSkinLanguages();
bool hasLanguage(const QString& name);

// Sets the current language and re-resolves every open window's texts
// (window thread only), then sends QEvent::LanguageChange to every top-level
// window (and so to every control). A name without a table (as "ru" with a
// skin that has no Russian table) is accepted: its texts come from English.
void setLanguage(const QString& name);
QString language();

// The text of one key (without "${" and "}").
QString text(const QString& key);
// Every "${key}" in the text replaced by its language text.
QString resolve(const QString& text);

// printf-style formatting of a text that is a format, such as "%s v%d.%d":
// %d %i %u %x %X %o %c %f %e %g %s and %% with flags, width and precision.
// Each conversion takes the next argument converted to its type; a missing
// argument formats as nothing, so a translated format with more or other
// conversions than its caller gives cannot read beyond the arguments.
QString formatText(const QString& format, const QVariantList& args);

// Sets a text property ("text", "title", "toolTip", "windowTitle",
// "placeholderText") of a control or menu item. A text holding "${" keeps its
// written form for language switches; any other text clears it.
void setTextProperty(QObject* object, const char* property, const QString& text);
inline void setText(QObject* object, const QString& text) {
    setTextProperty(object, "text", text);
}
inline void setToolTip(QObject* object, const QString& text) {
    setTextProperty(object, "toolTip", text);
}
void setWindowTitle(QWidget* window, const QString& text);
void setItemText(QComboBox* combo, int index, const QString& text);
void addItem(QComboBox* combo, const QString& text, const QVariant& data = {});

// Resolves the written texts of a freshly built layout (the root and
// everything below it), keeping their written forms.
void resolveTexts(QObject* root);
// Re-resolves every text of every open window (language switch).
void retranslateAll();

}  // namespace ui
