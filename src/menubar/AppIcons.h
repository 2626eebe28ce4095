#pragma once

#include <QIcon>
#include <QLabel>

#include <optional>
#include <string>

namespace quorvello {

// The icons of apps as the workspace gives them.
namespace AppIcons {

// A bundle's icon: the image file its Info.plist names when that reads as an image, else the generic application
// icon.
QIcon bundle(const std::optional<std::string>& iconFile);
// The generic icon of an application or a program outside one. Never a null icon.
QIcon generic();

} // namespace AppIcons

// An app's icon drawn at 22 × 22 points. The path it is the icon of stays on the widget (the property "source";
// empty for the generic icon).
class IconImage final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString source READ source CONSTANT)

public:
    IconImage(const QIcon& icon, QString source, QWidget* parent = nullptr);

    QString source() const { return source_; }

    static constexpr int side = 22;

private:
    QString source_;
};

} // namespace quorvello
