#pragma once

#include "menubar/Controls.h"
#include "menubar/Tone.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

namespace quorvello {

class SymbolView;

// The face of a tile: its symbol (in the tint, else the accent) over its title and its state (in the tint, else
// secondary), each on one line, on a rounded rectangle filled with the tint at 14 % (the primary colour at 5 % without
// one); at least 72 points high, as wide as it is given. A line too long for a narrow tile is drawn smaller, down to
// 80 % of its size, rather than cut.
class TileFace final : public QWidget {
    Q_OBJECT

public:
    TileFace(const QString& symbol, const QString& title, const QString& state, std::optional<Tone> tint,
             QWidget* parent = nullptr);

    QString symbol() const;
    QString title() const { return title_->text(); }
    QString state() const { return state_->text(); }
    std::optional<Tone> tint() const { return tint_; }

    static constexpr int minimumHeight = 72;
    static constexpr double corner = 12;
    static constexpr int padding = 10;
    static constexpr double tintOpacity = 0.14;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SymbolView* symbol_;
    TextLabel* title_;
    TextLabel* state_;
    std::optional<Tone> tint_;
};

// A tile that is a button: its whole face is the click target. Its accessible name is its title; what the state
// says is its accessible description.
class Tile final : public QAbstractButton {
    Q_OBJECT

public:
    Tile(const QString& symbol, const QString& title, const QString& state, std::optional<Tone> tint,
         QWidget* parent = nullptr);

    TileFace& face() { return *face_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileFace* face_;
};

} // namespace quorvello
