#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace quorvello {

// A row of segments of equal width whatever the lengths of their titles, one of them selected: checkable buttons
// of equal stretch in an exclusive group. Only a person's click picks a segment and calls `onPick`; selecting one
// from the program (select) calls nothing, so a value set elsewhere moves the selection without writing it back. Tab
// stops once, at the selected segment, and the arrow keys pick the one beside it.
class Segments : public QWidget {
    Q_OBJECT

public:
    explicit Segments(const QStringList& titles, QWidget* parent = nullptr);

    // Shows the segment selected; an index outside the segments leaves the selection as it is.
    void select(int index);
    // The selected segment; -1 for none.
    int selected() const;
    QAbstractButton* segment(int index) const;

    // Called with the index of the segment a person clicked.
    std::function<void(int index)> onPick;

    static constexpr int controlHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeTabStop(int index);

    QButtonGroup group_;
};

// Segments over values of T, one per item, in order: a click picks the item's value; setValue() selects the first
// item with an equal value, and a value that no item has leaves the selection as it is.
template <typename T>
class EqualSegments final : public Segments {
public:
    using Item = std::pair<T, QString>;

    EqualSegments(std::vector<Item> items, std::function<void(const T&)> pick, QWidget* parent = nullptr)
        : Segments(titlesOf(items), parent), items_(std::move(items))
    {
        onPick = [this, pick = std::move(pick)](int index) {
            if (index >= 0 && index < static_cast<int>(items_.size()))
                pick(items_[static_cast<std::size_t>(index)].first);
        };
    }

    void setValue(const T& value)
    {
        const auto found = std::ranges::find(items_, value, &Item::first);
        if (found != items_.end())
            select(static_cast<int>(found - items_.begin()));
    }

private:
    static QStringList titlesOf(const std::vector<Item>& items)
    {
        QStringList titles;
        for (const Item& item : items)
            titles.append(item.second);
        return titles;
    }

    std::vector<Item> items_;
};

} // namespace quorvello
