#pragma once

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvello {

// A column of rows, each kept by its key for as long as the key is listed: a row whose key stays is updated in place
// and moved to its new place, never made again, so a menu it opened stays open and a click on it is not lost. Rows
// whose keys went are hidden and deleted once the loop is back (one may hold the button being clicked). The column
// hides while it has no rows.
template <typename Row>
class KeyedRows final : public QWidget {
public:
    explicit KeyedRows(int spacing, QWidget* parent = nullptr) : QWidget(parent), column_(new QVBoxLayout(this))
    {
        column_->setContentsMargins(0, 0, 0, 0);
        column_->setSpacing(spacing);
        hide();
    }

    // Brings the rows in line with `keys`, in their order: `make(i)` makes the row of a new key, `update(row, i)`
    // brings a row up to date (a new one too). A key listed again names a row of its own each time.
    void show(const std::vector<std::string>& listed, const std::function<Row*(std::size_t)>& make,
              const std::function<void(Row&, std::size_t)>& update)
    {
        std::vector<std::string> keys;
        std::map<std::string, int> seen;
        for (const std::string& key : listed) {
            const int before = seen[key]++;
            keys.push_back(before == 0 ? key : key + '\x1f' + std::to_string(before));
        }
        std::map<std::string, QPointer<Row>> kept;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const auto found = rows_.find(keys[i]);
            Row* row = found != rows_.end() && found->second ? found->second.data() : make(i);
            if (found != rows_.end())
                rows_.erase(found);
            update(*row, i);
            const int place = static_cast<int>(i);
            if (column_->indexOf(row) != place) {
                column_->removeWidget(row);
                column_->insertWidget(place, row);
            }
            row->show();
            kept.emplace(keys[i], row);
        }
        for (auto& [key, gone] : rows_) {
            if (!gone)
                continue;
            column_->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        rows_ = std::move(kept);
        setVisible(!rows_.empty());
    }

    // The row of that key; null when none.
    Row* row(const std::string& key) const
    {
        const auto found = rows_.find(key);
        return found == rows_.end() ? nullptr : found->second.data();
    }
    std::size_t size() const { return rows_.size(); }

private:
    QVBoxLayout* column_;
    std::map<std::string, QPointer<Row>> rows_;
};

} // namespace quorvello
