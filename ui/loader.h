#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

class QObject;
class QWidget;

// Builds widgets from Qt Designer layouts (.ui) of the skin.
//
// Custom class names in a layout are created through a registry: the adapter
// registers "CircleProgress" and "SButton"; the curve editor registers
// "Curve". A class name that is neither a Qt widget nor registered yields no
// control (the layout is built without it).
//
// After building: texts written "${key}" are resolved (keeping the written
// form); a dynamic property "image" names a picture of the skin shown by a
// label or a button; names holding "%d" take the given indices in order and
// such controls get the first index as user data (a "%d" in their user data
// is replaced likewise).
namespace ui {

using ControlFactory = std::function<QWidget*(QWidget* parent)>;
void registerControl(const QString& className, ControlFactory factory);
bool isControlRegistered(const QString& className);

// The root widget of the layout, below parent (null on failure, logged).
QWidget* buildLayout(const QByteArray& uiXml, QWidget* parent,
                     const std::vector<int>& indices = {});
// The same for a layout of the skin, by index name ("XML_MAIN") or path.
QWidget* buildSkinLayout(const QString& nameOrPath, QWidget* parent,
                         const std::vector<int>& indices = {});

// Replaces the "%d" markers of every name below root (root included) by the
// indices, in order; see above. Returns how many objects were renamed.
int applyIndices(QObject* root, const std::vector<int>& indices);

}  // namespace ui
