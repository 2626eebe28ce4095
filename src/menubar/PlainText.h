#pragma once

#include <QString>

#include <string_view>

// Outside text (hold reasons, app, agent and folder names) shown as it is: never read as markup.
namespace quorvello::PlainText {

// A tooltip that shows the text literally on one line: Qt guesses whether a tooltip is rich text, so the text is
// escaped inside markup of its own.
QString toolTip(std::string_view text);

} // namespace quorvello::PlainText
