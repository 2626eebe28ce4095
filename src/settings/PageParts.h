#pragma once

#include "settings/SettingsPages.h"

#include <memory>
#include <vector>

namespace quorvello {

// A part of a settings tab's form: made with its page (a PartsPage) and the context, it adds its sections to the page,
// and brings what they show up to date in refresh(), which the page runs while it shows, after each change of the
// services or the shared state.
class PagePart {
public:
    virtual ~PagePart() = default;
    virtual void refresh() = 0;
};

// A tab's form made of parts, one under the other: its switches of settings shown, then each part refreshed in turn.
// The parts go before the page's widgets, which they only point at.
class PartsPage final : public FormPage {
public:
    explicit PartsPage(const SettingsContext& context) : FormPage(context.services, context.state), context_(context)
    {
    }

    // What the parts store a person's change with.
    using FormPage::store;

    // Makes the part, with the page and the context, at the end of the form.
    template <typename Part>
    Part& add()
    {
        auto part = std::make_unique<Part>(*this, context_);
        Part& added = *part;
        parts_.push_back(std::move(part));
        return added;
    }

protected:
    void refresh() override
    {
        showToggles();
        for (const auto& part : parts_)
            part->refresh();
    }

private:
    SettingsContext context_;
    std::vector<std::unique_ptr<PagePart>> parts_;
};

} // namespace quorvello
