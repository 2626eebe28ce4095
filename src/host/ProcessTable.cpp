#include "host/ProcessTable.h"

namespace quorvello {

namespace {

class MarkWatch final : public ProcessTable::Watch {
public:
    explicit MarkWatch(ProcessTable& table) : table_(table) {}

    std::vector<ProcessTable::Entry> listing() override
    {
        // Marked before the listing, so that a process that comes meanwhile moves the mark the next look finds.
        mark_ = table_.tableMark();
        return table_.listing();
    }

    std::optional<ProcessTable::Changes> look() override
    {
        const std::uint64_t mark = table_.tableMark();
        if (mark == 0 || mark != mark_)
            return std::nullopt;
        return ProcessTable::Changes{};
    }

private:
    ProcessTable& table_;
    std::uint64_t mark_ = 0;
};

} // namespace

std::unique_ptr<ProcessTable::Watch> ProcessTable::watch()
{
    return std::make_unique<MarkWatch>(*this);
}

} // namespace quorvello
